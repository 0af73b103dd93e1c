# What the bench scripts share; sourced by run.sh and import.sh.

# Reads the arguments N [RUNS] and sets n, runs, alg, data and out; exits with a usage line
# when they are wrong or a program is missing.
bench_arguments() {
  if [[ $# -lt 1 || $# -gt 2 || ! $1 =~ ^[0-9]+$ ]]; then
    echo "usage: $0 N [RUNS]" >&2
    exit 2
  fi
  n=$1
  runs=${2:-5}
  alg=${ALG:-$root/build-bench/alg}
  data=$here/data/$n
  out=$here/out/$n
  [[ -x $alg ]] || { echo "alg binary not found: $alg (set ALG)" >&2; exit 2; }
  [[ -x /usr/bin/time ]] || { echo "/usr/bin/time (GNU time) is required" >&2; exit 2; }
}

median() { # of column $1 (or user+sys for "cpu") of file $2
  awk -v c="$1" '{ print (c == "cpu" ? $3 + $4 : $c) }' "$2" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
