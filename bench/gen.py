#!/usr/bin/env python3
"""Generate benchmark inputs for alg and the matching CSV files for sqlite3.

usage: gen.py N [OUTDIR]

Writes into OUTDIR (default bench/data/N):
  w1.txt .. w10.txt alg input files: same relations r and s, one query each
  w11.txt           alg input file for a division: relations e and c
  r.csv, s.csv      the same rows as CSV (no header), for sqlite3 .import
  e.csv, c.csv      likewise for e and c

r(id int,grp int,name char(20)): ids 0..N-1 in shuffled order, grp in 0..9,
names from a vocabulary of 1000, so projections collapse many rows.
s has the same scheme and one row per id of r: exactly half of its rows equal
r's row, the other half differ in grp or in name. Its row order is shuffled
independently of r. Output is deterministic for a given N.

e(student int,course int): enrolments, N rows: N/10 students, each in 10
distinct courses of 20. c(course int): the 3 required courses.
"""

import os
import random
import sys

SEED = 20261215
GROUPS = 10
VOCAB = [f"name{i:04d}" for i in range(1000)]
SCHEME = "id int,grp int,name char(20)"

WORKLOADS = {
    "w1": "select(r,AND(GTE(id,1000),LT(grp,5)))",
    "w2": "project(r,grp,name)",
    "w3": "union(r,s)",
    "w4": "minus(r,s)",
    "w5": "product(project(select(r,LT(id,300)),id),"
    "rename(project(select(s,LT(id,300)),name),t(n)))",
    "w6": "r",
    "w7": "join(r,rename(s,t(id,g,n)))",
    "w8": "join(r,rename(s,t(k,g,n)),EQ(id,k))",
    "w9": "intersect(r,s)",
    "w10": "antijoin(r,rename(project(s,id,grp),t(id,grp)))",
}
DIVISION = {"w11": "divide(e,c)"}
COURSES = 20
COURSES_PER_STUDENT = 10
REQUIRED = [3, 7, 11]


def make_rows(n, rng):
    ids = list(range(n))
    rng.shuffle(ids)
    r = [(i, rng.randrange(GROUPS), rng.choice(VOCAB)) for i in ids]

    changed = set(rng.sample(range(n), n // 2))
    s = []
    for k, (i, grp, name) in enumerate(r):
        if k in changed:
            if rng.random() < 0.5:
                grp = (grp + rng.randrange(1, GROUPS)) % GROUPS
            else:
                other = rng.choice(VOCAB)
                while other == name:
                    other = rng.choice(VOCAB)
                name = other
        s.append((i, grp, name))
    rng.shuffle(s)
    return r, s


def make_enrolments(n, rng):
    e = []
    for student in range(max(1, n // COURSES_PER_STUDENT)):
        e.extend((student, c) for c in rng.sample(range(COURSES), COURSES_PER_STUDENT))
    rng.shuffle(e)
    return e[:n], [(c,) for c in REQUIRED]


def value_text(v):
    return str(v) if isinstance(v, int) else f"'{v}'"


def alg_block(rel, scheme, rows):
    lines = [f"{rel}({scheme})"]
    lines.extend(",".join(value_text(v) for v in row) for row in rows)
    return "\n".join(lines) + "\n\n"


def csv_text(rows):
    return "".join(",".join(str(v) for v in row) + "\n" for row in rows)


def write(path, text):
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def main(argv):
    if len(argv) not in (2, 3) or not argv[1].isdigit() or int(argv[1]) < 1:
        sys.exit("usage: gen.py N [OUTDIR]")
    n = int(argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    outdir = argv[2] if len(argv) == 3 else os.path.join(here, "data", str(n))
    os.makedirs(outdir, exist_ok=True)

    r, s = make_rows(n, random.Random(SEED))
    relations = alg_block("r", SCHEME, r) + alg_block("s", SCHEME, s)
    for name, query in WORKLOADS.items():
        write(os.path.join(outdir, f"{name}.txt"), f"{query}\n\n{relations}")
    write(os.path.join(outdir, "r.csv"), csv_text(r))
    write(os.path.join(outdir, "s.csv"), csv_text(s))
    e, c = make_enrolments(n, random.Random(SEED + 1))
    relations = alg_block("e", "student int,course int", e) + alg_block("c", "course int", c)
    for name, query in DIVISION.items():
        write(os.path.join(outdir, f"{name}.txt"), f"{query}\n\n{relations}")
    write(os.path.join(outdir, "e.csv"), csv_text(e))
    write(os.path.join(outdir, "c.csv"), csv_text(c))
    count = len(WORKLOADS) + len(DIVISION)
    print(f"wrote {count} inputs and r.csv, s.csv, e.csv, c.csv for N={n} to {outdir}")


if __name__ == "__main__":
    main(sys.argv)
