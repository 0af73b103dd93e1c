#!/usr/bin/env bash
# Time alg against sqlite3 on the workloads written by gen.py, and check that
# both give the same result rows.
#
# usage: bench/run.sh N [RUNS]
#   N     row count the data was generated for (bench/data/N, see gen.py)
#   RUNS  timed runs per program and workload (default 5), alternating order
# environment:
#   ALG      alg binary (default: build-bench/alg in the repository)
#   SQLITE   sqlite3 binary (default: sqlite3 from PATH)
#   TIMEOUT  seconds before one run is killed (default 900)
#   ONLY     space-separated workloads to run, e.g. "w3 w4" (default: all)
#            w5m: alg runs w5; sqlite runs w5 with both subqueries materialised
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
source "$here/lib.sh"

bench_arguments "$@"
sqlite=${SQLITE:-sqlite3}
timeout_s=${TIMEOUT:-900}
read -r -a workloads <<<"${ONLY:-w1 w2 w3 w4 w5 w5m w6 w7 w8 w9 w10 w11}"

command -v "$sqlite" >/dev/null || { echo "sqlite3 not found" >&2; exit 2; }
[[ -f $data/r.csv && -f $data/s.csv ]] ||
  { echo "no data in $data; run: python3 bench/gen.py $n" >&2; exit 2; }
mkdir -p "$out"

# The same job as alg in SQL: every output column is sorted, rows are distinct.
sql_query() {
  case $1 in
    w1) echo "SELECT DISTINCT id, grp, name FROM r WHERE id >= 1000 AND grp < 5 ORDER BY id, grp, name;" ;;
    w2) echo "SELECT DISTINCT grp, name FROM r ORDER BY grp, name;" ;;
    w3) echo "SELECT id, grp, name FROM r UNION SELECT id, grp, name FROM s ORDER BY 1, 2, 3;" ;;
    w4) echo "SELECT id, grp, name FROM r EXCEPT SELECT id, grp, name FROM s ORDER BY 1, 2, 3;" ;;
    w5) echo "SELECT DISTINCT a.id, t.n FROM (SELECT id FROM r WHERE id < 300) AS a" \
             "CROSS JOIN (SELECT name AS n FROM s WHERE id < 300) AS t ORDER BY a.id, t.n;" ;;
    w5m) echo "WITH a AS MATERIALIZED (SELECT id FROM r WHERE id < 300)," \
              "t AS MATERIALIZED (SELECT name AS n FROM s WHERE id < 300)" \
              "SELECT DISTINCT a.id, t.n FROM a CROSS JOIN t ORDER BY a.id, t.n;" ;;
    w6) echo "SELECT DISTINCT id, grp, name FROM r ORDER BY id, grp, name;" ;;
    w7) echo "SELECT DISTINCT r.id, r.grp, r.name, s.grp, s.name FROM r JOIN s ON r.id = s.id" \
             "ORDER BY 1, 2, 3, 4, 5;" ;;
    w8) echo "SELECT DISTINCT r.id, r.grp, r.name, s.id, s.grp, s.name FROM r JOIN s" \
             "ON r.id = s.id ORDER BY 1, 2, 3, 4, 5, 6;" ;;
    w9) echo "SELECT id, grp, name FROM r INTERSECT SELECT id, grp, name FROM s ORDER BY 1, 2, 3;" ;;
    w10) echo "SELECT DISTINCT r.id, r.grp, r.name FROM r LEFT JOIN s" \
              "ON s.id = r.id AND s.grp = r.grp WHERE s.id IS NULL ORDER BY 1, 2, 3;" ;;
    w11) echo "SELECT student FROM e WHERE course IN (SELECT course FROM c) GROUP BY student" \
              "HAVING COUNT(DISTINCT course) = (SELECT COUNT(DISTINCT course) FROM c)" \
              "ORDER BY student;" ;;
    *) echo "unknown workload $1" >&2; return 1 ;;
  esac
}

# Both tables of the workload's input are imported, as alg loads both relations: r and s, or e
# and c for the division.
# Quote mode prints integers as digits and text in single quotes, which is
# alg's row format, and it shows the storage class, so a value imported with
# the wrong type cannot compare equal.
write_sql() {
  local w=$1 tables
  if [[ $w == w11 ]]; then
    tables="CREATE TABLE e(student INT, course INT);
CREATE TABLE c(course INT);
.import --csv \"$data/e.csv\" e
.import --csv \"$data/c.csv\" c"
  else
    tables="CREATE TABLE r(id INT, grp INT, name CHAR(20));
CREATE TABLE s(id INT, grp INT, name CHAR(20));
.import --csv \"$data/r.csv\" r
.import --csv \"$data/s.csv\" s"
  fi
  cat >"$out/$w.sql" <<EOF
$tables
.headers off
.mode quote
.output "$out/$w.sqlite.out"
$(sql_query "$w")
.output stdout
EOF
}

# Runs one timed command; appends "wall-s peak-KB user-s sys-s status" to $1.
timed() {
  local log=$1 tf line sig
  shift
  tf=$(mktemp)
  /usr/bin/time -f '%e %M %U %S %x' -o "$tf" timeout "$timeout_s" "$@" || true
  line=$(tail -n 1 "$tf")
  # GNU time reports status 0 for a process killed by a signal.
  if sig=$(grep -o 'terminated by signal [0-9]*' "$tf"); then
    line="${line% *} signal${sig##* }"
  fi
  echo "$line" >>"$log"
  rm -f "$tf"
}

# w5m is w5 for alg; for sqlite it is w5 with both sides materialised first.
run_alg() {
  timed "$out/$1.alg.times" "$alg" "$data/${1%m}.txt" "$out/$1.alg.out" 2>"$out/$1.alg.err"
}

run_sqlite() {
  timed "$out/$1.sqlite.times" "$sqlite" -batch -bail :memory: \
    <"$out/$1.sql" 2>"$out/$1.sqlite.err"
}

# The result table is the last block of alg's output: the lines after the
# last empty line but one, up to the final empty line; its first line is the
# header. Fails when the output does not end with an empty line. (awk reads
# to the end: with pipefail, an early exit would fail tac with SIGPIPE.)
alg_result_rows() {
  [[ -s $1 && -z $(tail -n 1 "$1") ]] || return 1
  tac "$1" | awk 'NR == 1 { next } $0 == "" { done = 1 } !done { print }' | tac | sed 1d
}

# Fewer page-cache misses in the first runs.
cat "$data"/* >/dev/null

declare -A res_time res_cpu res_mem res_match
for w in "${workloads[@]}"; do
  [[ -f $data/${w%m}.txt ]] || { echo "missing $data/${w%m}.txt" >&2; exit 2; }
  write_sql "$w"
  rm -f "$out/$w.alg.times" "$out/$w.sqlite.times"
  for ((i = 1; i <= runs; i++)); do
    if ((i % 2)); then
      run_alg "$w"; run_sqlite "$w"
    else
      run_sqlite "$w"; run_alg "$w"
    fi
  done
  echo "$w: done ($runs runs each)" >&2

  verdict=yes
  for p in alg sqlite; do
    bad=$(awk '$5 != 0 { print $5 }' "$out/$w.$p.times" | sort -u | paste -sd, -)
    if [[ -n $bad ]]; then
      verdict="**NO: $p failed (status $bad)**"
      echo "!!! $w: $p exited with status $bad; stderr:" >&2
      head -n 5 "$out/$w.$p.err" >&2
    fi
  done
  if [[ $verdict == yes ]]; then
    if ! alg_result_rows "$out/$w.alg.out" >"$out/$w.alg.rows"; then
      verdict="**NO: alg output has no final empty line**"
      echo "!!! $w: alg output is truncated or malformed" >&2
    elif cmp -s "$out/$w.alg.rows" "$out/$w.sqlite.out"; then
      verdict="yes ($(wc -l <"$out/$w.alg.rows") rows)"
    else
      verdict="**NO: rows differ** (alg $(wc -l <"$out/$w.alg.rows"), sqlite $(wc -l <"$out/$w.sqlite.out"))"
      echo "!!! $w: MISMATCH between alg and sqlite; first differences:" >&2
      diff "$out/$w.alg.rows" "$out/$w.sqlite.out" | head -n 10 >&2 || true
    fi
  fi
  if [[ -s $out/$w.alg.err ]]; then
    echo "note: $w: alg wrote to stderr: $(head -c 200 "$out/$w.alg.err")" >&2
  fi
  res_match[$w]=$verdict
  for p in alg sqlite; do
    res_time[$w.$p]=$(median 1 "$out/$w.$p.times")
    res_mem[$w.$p]=$(median 2 "$out/$w.$p.times")
    res_cpu[$w.$p]=$(median cpu "$out/$w.$p.times")
  done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo
echo "N = $n rows per relation, $runs runs each, medians"
echo
echo "| workload | alg s | sqlite s | ratio | alg peak MB | sqlite peak MB | ratio | rows match |"
echo "|---|---:|---:|---:|---:|---:|---:|---|"
for w in "${workloads[@]}"; do
  at=${res_time[$w.alg]} st=${res_time[$w.sqlite]}
  am=${res_mem[$w.alg]} sm=${res_mem[$w.sqlite]}
  printf '| %s | %.2f | %.2f | %s | %s | %s | %s | %s |\n' "$w" "$at" "$st" "$(ratio "$at" "$st")" \
    "$(mb "$am")" "$(mb "$sm")" "$(ratio "$am" "$sm")" "${res_match[$w]}"
done

# CPU time is less disturbed than wall time when other jobs share the cores.
echo
echo "CPU time (user + sys), medians"
echo
echo "| workload | alg cpu s | sqlite cpu s | ratio |"
echo "|---|---:|---:|---:|"
for w in "${workloads[@]}"; do
  ac=${res_cpu[$w.alg]} sc=${res_cpu[$w.sqlite]}
  printf '| %s | %.2f | %.2f | %s |\n' "$w" "$ac" "$sc" "$(ratio "$ac" "$sc")"
done
