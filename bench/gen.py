#!/usr/bin/env python3
"""Generate benchmark inputs for alg and the matching CSV files for sqlite3.

usage: gen.py N [OUTDIR]

Writes into OUTDIR (default bench/data/N):
  w1.txt .. w6.txt  alg input files: same relations r and s, one query each
  r.csv, s.csv      the same rows as CSV (no header), for sqlite3 .import

r(id int,grp int,name char(20)): ids 0..N-1 in shuffled order, grp in 0..9,
names from a vocabulary of 1000, so projections collapse many rows.
s has the same scheme and one row per id of r: exactly half of its rows equal
r's row, the other half differ in grp or in name. Its row order is shuffled
independently of r. Output is deterministic for a given N.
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
}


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


def alg_block(rel, rows):
    lines = [f"{rel}({SCHEME})"]
    lines.extend(f"{i},{g},'{nm}'" for i, g, nm in rows)
    return "\n".join(lines) + "\n\n"


def csv_text(rows):
    return "".join(f"{i},{g},{nm}\n" for i, g, nm in rows)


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
    relations = alg_block("r", r) + alg_block("s", s)
    for name, query in WORKLOADS.items():
        write(os.path.join(outdir, f"{name}.txt"), f"{query}\n\n{relations}")
    write(os.path.join(outdir, "r.csv"), csv_text(r))
    write(os.path.join(outdir, "s.csv"), csv_text(s))
    print(f"wrote {len(WORKLOADS)} inputs and r.csv, s.csv for N={n} to {outdir}")


if __name__ == "__main__":
    main(sys.argv)
