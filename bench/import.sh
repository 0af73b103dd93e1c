#!/usr/bin/env bash
# Time @import of a CSV file against @load of the same rows as a relation file, at the prompt.
#
# usage: bench/import.sh N [RUNS]
#   N     row count the data was generated for (bench/data/N, see gen.py)
#   RUNS  timed runs per command (default 5), alternating order
# environment:
#   ALG   alg binary (default: build-bench/alg in the repository)
#
# From gen.py's relation r: r.txt holds it as an input file and r-header.csv as CSV with a
# header line (names unquoted, as most tools write them; quoted.csv quotes them). Each run
# starts alg on an empty database and types one command and @quit; both commands echo the
# relation, so the output costs the same.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
source "$here/lib.sh"
bench_arguments "$@"
[[ -f $data/r.csv ]] || { echo "no data in $data; run: python3 bench/gen.py $n" >&2; exit 2; }
mkdir -p "$out"

# The same rows three ways.
[[ -f $data/r.txt ]] || { printf 'r\n\nr(id int,grp int,name char(20))\n'; sed "s/,\([^,]*\)\$/,'\1'/" "$data/r.csv"; } >"$data/r.txt"
[[ -f $data/r-header.csv ]] || { echo "id,grp,name"; cat "$data/r.csv"; } >"$data/r-header.csv"
[[ -f $data/quoted.csv ]] || { echo "id,grp,name"; sed 's/,\([^,]*\)$/,"\1"/' "$data/r.csv"; } >"$data/quoted.csv"
printf 'e\n\ne(A int)\n' >"$out/empty.txt"

declare -A commands=(
  [load]="@load $data/r.txt"
  [import]="@import r $data/r-header.csv"
  [import_quoted]="@import r $data/quoted.csv"
)
order=(load import import_quoted)
declare -A labels=(
  [load]="@load of the relation file"
  [import]="@import of the CSV file"
  [import_quoted]="@import of the CSV file, names quoted"
)

run() { # name
  printf '%s\n@quit\n' "${commands[$1]}" >"$out/$1.typed"
  /usr/bin/time -f '%e %M %U %S' -o "$out/$1.time" "$alg" "$out/empty.txt" \
    <"$out/$1.typed" >"$out/$1.out" 2>"$out/$1.err" || true
  cat "$out/$1.time" >>"$out/$1.times"
  [[ ! -s $out/$1.err ]] || { echo "!!! $1 wrote messages:" >&2; head -n 3 "$out/$1.err" >&2; }
}

cat "$data"/r.txt "$data"/*.csv >/dev/null
for name in "${order[@]}"; do rm -f "$out/$name.times"; done
for ((i = 1; i <= runs; i++)); do
  if ((i % 2)); then
    for name in "${order[@]}"; do run "$name"; done
  else
    for ((k = ${#order[@]} - 1; k >= 0; k--)); do run "${order[k]}"; done
  fi
done

# The rows echoed after the command are the same each way.
echoed_rows() { awk '/^alg> r\(/ { on = 1; next } on && $0 == "" { exit } on { print }' "$1"; }
for name in import import_quoted; do
  if ! cmp -s <(echoed_rows "$out/load.out") <(echoed_rows "$out/$name.out"); then
    echo "!!! $name: rows differ from @load" >&2
  fi
done
echo "rows echoed: $(echoed_rows "$out/load.out" | wc -l)" >&2

echo
echo "N = $n rows, $runs runs each, medians"
echo
echo "| command | wall s | cpu s | peak MB |"
echo "|---|---:|---:|---:|"
for name in "${order[@]}"; do
  printf '| %s | %.2f | %.2f | %.1f |\n' "${labels[$name]}" \
    "$(median 1 "$out/$name.times")" "$(median cpu "$out/$name.times")" \
    "$(awk -v k="$(median 2 "$out/$name.times")" 'BEGIN { print k / 1024 }')"
done
