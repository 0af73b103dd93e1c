#!/usr/bin/env bash
# Regenerates the worked session in README.md and the query plan picture doc/plan.svg from a
# real run of alg on examples/company.txt, or checks that the README still shows that run (the
# times that @explain prints are left out of the comparison). Either way, the SQL that @sql
# prints for each query of the session must give the query's rows in SQLite (sqlite3 needed).
#
#   doc/session.sh ALG           rewrite the session block of README.md and doc/plan.svg
#   doc/session.sh --check ALG   compare the session block with a fresh run; writes nothing
#
# ALG is the built binary, e.g. build/alg.
set -euo pipefail

# The lines typed at the prompt. The query after @dot is the one drawn in doc/plan.svg.
session=(
  "union(project(select(employee,EQ(dept,20)),name),project(select(employee,GT(salary,75000)),name))"
  "minus(project(department,id),project(select(employee,GT(salary,70000)),dept))"
  "project(employee,dept)"
  "@distinct"
  "project(employee,dept)"
  "@distinct"
  "project(employee,nme)"
  "select(employee,AND(NOT(EQ(dept,10)),OR(LT(salary,60000),GTE(salary,80000))))"
  "rich = project(select(employee,GTE(salary,70000)),name,dept)"
  "@save rich rich.txt"
  "@load examples/offices.txt"
  "@import budget examples/budget.csv"
  "project(select(product(rich,rename(budget,b(bdept,amount,note))),EQ(dept,bdept)),name,amount,note)"
  "@export rich rich.csv"
  "@relations"
  "@sql project(select(employee,GT(salary,70000)),name,dept)"
  "@explain project(select(employee,GT(salary,70000)),name,dept)"
  "@format aligned"
  "select(department,NEQ(city,'Eindhoven'))"
  "@format plain"
  "@dot"
  "project(select(product(employee,rename(department,d(did,dname,city))),AND(EQ(dept,did),EQ(city,'Eindhoven'))),name,dname)"
  "@quit"
)

begin_marker='<!-- session:begin -->'
end_marker='<!-- session:end -->'
prompt='alg> '

die() {
  echo "session.sh: $*" >&2
  exit 2
}

check=false
if [[ ${1-} == --check ]]; then
  check=true
  shift
fi
(($# == 1)) || die "usage: doc/session.sh [--check] path/to/alg"
[[ -x $1 ]] || die "not an executable: $1"
alg="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
root="$(cd "$(dirname "$0")/.." && pwd)"
readme="$root/README.md"
$check || command -v dot >/dev/null || die "Graphviz (dot) is needed to draw doc/plan.svg"

# alg writes alg.dot into its working directory, so it runs in a directory of its own.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/examples"
cp "$root/examples/company.txt" "$root/examples/offices.txt" "$root/examples/budget.csv" \
  "$work/examples/"
printf '%s\n' "${session[@]}" >"$work/typed"

# The SQL of a query must give the query's rows in SQLite, on tables made from the same file.
# A query that alg rejects has no SQL either.
check_sql() {
  local query=$1 out sql rows
  out="$(cd "$work" && printf '@sql %s\n%s\n' "$query" "$query" |
    "$alg" examples/company.txt 2>/dev/null)" || true
  out="${out#*"$prompt"}" # after the start-up output
  sql="${out%%"$prompt"*}"
  [[ -n $sql ]] || return 0
  rows="${out#*"$prompt"}"
  rows="$(printf '%s\n' "${rows%%"$prompt"*}" | sed -e 1d -e '/^$/d')" # the table's rows
  [[ $(sqlite3 -quote "$work/company.sqlite" "$sql") == "$rows" ]] ||
    die "SQLite gives other rows for the SQL of $query"
}
if command -v sqlite3 >/dev/null; then
  "$root/doc/sql_tables.sh" "$root/examples/company.txt" | sqlite3 "$work/company.sqlite"
  for line in "${session[@]}" "@sql $(head -n 1 "$root/examples/company.txt")"; do
    if [[ $line == @sql\ * ]]; then
      check_sql "${line#@sql }"
    elif [[ $line != @* ]]; then
      check_sql "$line"
    fi
  done
else
  echo "session.sh: sqlite3 not installed, the SQL of the session not run" >&2
fi

# Both streams into one file, so that messages stand where a terminal shows them.
status=0
(cd "$work" && "$alg" examples/company.txt <typed >out 2>&1) || status=$?
((status == 1)) || die "alg ended with status $status, expected 1"

# Piped input is not echoed: put each typed line after its prompt, as a terminal shows it.
rest="$(cat "$work/out"; echo .)"
rest="${rest%.}"
transcript=""
for line in "${session[@]}"; do
  [[ $rest == *"$prompt"* ]] || die "fewer prompts than typed lines"
  transcript+="${rest%%"$prompt"*}$prompt$line"$'\n'
  rest="${rest#*"$prompt"}"
done
[[ $rest != *"$prompt"* ]] || die "more prompts than typed lines"
transcript+="$rest"

# The start-up output (query echo, relations, result, help text) folds away; the session
# begins at the first prompt.
startup="${transcript%%"$prompt"*}"
queries="${transcript#"$startup"}"
block="$(
  printf '%s\n' "$begin_marker" '<details>' \
    '<summary>Start-up output: the file'"'"'s query, the relations, its result and the help</summary>' \
    '' '```text' '$ alg examples/company.txt'
  printf '%s' "$startup"
  printf '%s\n' '```' '' '</details>' '' '```text'
  printf '%s' "$queries"
  printf '%s\n' '```' "$end_marker"
)"

current="$(awk -v b="$begin_marker" -v e="$end_marker" '
  $0 == b { inside = 1 }
  inside { print }
  $0 == e { inside = 0 }' "$readme")"
[[ -n $current ]] || die "README.md has no line $begin_marker"

# The times of @explain differ from run to run.
masked_times() { printf '%s\n' "$1" | sed -E 's/time=[0-9]+\.[0-9]+ ms/time=* ms/g'; }

if $check; then
  if [[ $(masked_times "$current") != "$(masked_times "$block")" ]]; then
    echo "README.md's session differs from what alg prints (- README, + alg):" >&2
    diff -u <(printf '%s\n' "$current") <(printf '%s\n' "$block") >&2 || true
    echo "Regenerate it with: doc/session.sh path/to/alg" >&2
    exit 1
  fi
  exit 0
fi

printf '%s\n' "$block" >"$work/block"
awk -v b="$begin_marker" -v e="$end_marker" -v f="$work/block" '
  $0 == b { while ((getline l < f) > 0) print l; skip = 1; next }
  $0 == e { skip = 0; next }
  !skip { print }' "$readme" >"$work/README.md"
cp "$work/README.md" "$readme"

# Node names in alg.dot are memory addresses; numbering them in order of appearance keeps
# the picture byte-for-byte the same from run to run.
awk '{
  line = ""
  while (match($0, /0x[0-9a-f]+/)) {
    a = substr($0, RSTART, RLENGTH)
    if (!(a in id)) id[a] = "n" (++count)
    line = line substr($0, 1, RSTART - 1) id[a]
    $0 = substr($0, RSTART + RLENGTH)
  }
  print line $0
}' "$work/alg.dot" >"$work/plan.dot"
dot -Tsvg "$work/plan.dot" -o "$root/doc/plan.svg"
echo "Updated README.md and doc/plan.svg"
