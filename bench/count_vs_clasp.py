#!/usr/bin/env python3
"""Model counting benchmark: parvel -count against clasp -n 0 enumeration.

Generates satisfiable CNF and OPB instances with about 10^3 to 10^6 models
(random 3-SAT at low clause ratios and near the threshold, independent
sets of grid and random graphs, exactly-one rows, permutation matrices,
cardinality and knapsack constraints), counts each with parvel -count and with clasp -n 0 -q, and
prints per instance the count, CPU time and peak memory of both, then the
median CPU ratio parvel / clasp. A count on which the two disagree is a
failure (exit status 1).

Every variable occurs in some constraint of every instance, so both tools
count over the same variables.

Usage: bench/count_vs_clasp.py --parvel build/release/parvel [--timeout 120]
       [--jobs 4] [--keep DIR] [--only SUBSTRING] [--baseline OTHER_PARVEL]
"""

import argparse
import os
import random
import re
import statistics
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import run_measured  # noqa: E402


# ---------------------------------------------------------------- instances

def cnf_text(n, clauses):
    seen = {abs(l) for c in clauses for l in c}
    clauses = list(clauses) + [[v, -v] for v in range(1, n + 1) if v not in seen]
    return "p cnf %d %d\n" % (n, len(clauses)) + "".join(" ".join(map(str, c)) + " 0\n" for c in clauses)


def random3(rng, n, ratio):
    out = []
    for _ in range(int(n * ratio)):
        vs = rng.sample(range(1, n + 1), 3)
        out.append([v if rng.random() < 0.5 else -v for v in vs])
    return out


def grid_edges(rows, cols):
    idx = lambda r, c: r * cols + c + 1
    edges = []
    for r in range(rows):
        for c in range(cols):
            if c + 1 < cols:
                edges.append((idx(r, c), idx(r, c + 1)))
            if r + 1 < rows:
                edges.append((idx(r, c), idx(r + 1, c)))
    return edges


def random_edges(rng, n, m):
    edges = set()
    while len(edges) < m:
        a, b = rng.sample(range(1, n + 1), 2)
        edges.add((min(a, b), max(a, b)))
    return sorted(edges)


def independent_sets(edges):
    return [[-a, -b] for a, b in edges]


def exactly_one(vs):
    out = [list(vs)]
    for i in range(len(vs)):
        for j in range(i + 1, len(vs)):
            out.append([-vs[i], -vs[j]])
    return out


def exactly_one_rows(rows, cols):
    out = []
    for r in range(rows):
        out += exactly_one([r * cols + c + 1 for c in range(cols)])
    return out


def at_most_one(vs):
    return [[-vs[i], -vs[j]] for i in range(len(vs)) for j in range(i + 1, len(vs))]


def permutations(n):
    """n x n permutation matrices: n! models."""
    v = lambda r, c: r * n + c + 1
    out = []
    for r in range(n):
        out += exactly_one([v(r, c) for c in range(n)])
    for c in range(n):
        out += at_most_one([v(r, c) for r in range(n)])
    return out


def opb_text(n, constraints):
    lines = ["* #variable= %d #constraint= %d\n" % (n, len(constraints))]
    for terms, op, bound in constraints:
        lines.append(" ".join("%+d x%d" % (w, v) if l > 0 else "%+d ~x%d" % (w, v)
                              for w, l in terms for v in [abs(l)]) + " %s %d ;\n" % (op, bound))
    return "".join(lines)


def opb_exactly_one_rows(rows, cols):
    return [([(1, r * cols + c + 1) for c in range(cols)], "=", 1) for r in range(rows)]


def opb_cardinality_blocks(rng, blocks, size):
    """Blocks of `size` variables, each with between lo and hi true."""
    cons = []
    for b in range(blocks):
        vs = [b * size + i + 1 for i in range(size)]
        lo = rng.randint(1, size // 2)
        cons.append(([(1, v) for v in vs], ">=", lo))
        cons.append(([(1, -v) for v in vs], ">=", size - lo - 2))
    return cons


def opb_knapsack(rng, n, nb):
    cons = []
    for _ in range(nb):
        ws = [rng.randint(1, 30) for _ in range(n)]
        cons.append(([(w, -(i + 1)) for i, w in enumerate(ws)], ">=", sum(ws) * 2 // 3))
    return cons


def instances(rng, folder):
    """[(name, path)]."""
    out = []

    def put(name, text):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(text)
        out.append((name, path))

    for n, ratio in [(20, 1.0), (24, 1.5), (28, 1.5), (30, 2.0), (32, 2.5), (36, 3.0), (40, 3.4), (45, 3.6),
                     (30, 1.2), (34, 2.0)]:
        put("rand3_%d_%.1f.cnf" % (n, ratio), cnf_text(n, random3(rng, n, ratio)))
    for r, c in [(4, 6), (5, 6), (6, 6), (5, 8)]:
        put("indep_grid_%dx%d.cnf" % (r, c), cnf_text(r * c, independent_sets(grid_edges(r, c))))
    for n, m in [(30, 45), (36, 60), (40, 80)]:
        put("indep_rand_%d_%d.cnf" % (n, m), cnf_text(n, independent_sets(random_edges(rng, n, m))))
    for r, c in [(6, 6), (8, 5), (5, 12), (4, 30), (3, 100)]:
        put("exactly_one_%dx%d.cnf" % (r, c), cnf_text(r * c, exactly_one_rows(r, c)))
    for n in [7, 8, 9]:
        put("perm_%d.cnf" % n, cnf_text(n * n, permutations(n)))
    for r, c in [(6, 6), (8, 5)]:
        put("exactly_one_%dx%d.opb" % (r, c), opb_text(r * c, opb_exactly_one_rows(r, c)))
    put("card_blocks_4x6.opb", opb_text(24, opb_cardinality_blocks(rng, 4, 6)))
    put("card_blocks_5x5.opb", opb_text(25, opb_cardinality_blocks(rng, 5, 5)))
    put("knapsack_22_2.opb", opb_text(22, opb_knapsack(rng, 22, 2)))
    put("knapsack_26_3.opb", opb_text(26, opb_knapsack(rng, 26, 3)))
    # Near the satisfiability threshold: models are rare and found by real
    # search. A stream of its own, so that these stay the satisfiable ones
    # (672, 830720 and 3085824 models); the others are drawn and dropped.
    near = random.Random(77)
    for n, ratio, keep in [(150, 4.26, False), (175, 4.26, True), (200, 4.26, False), (200, 4.2, True),
                           (250, 4.2, True)]:
        clauses = random3(near, n, ratio)
        if keep:
            put("rand3_%d_%.2f.cnf" % (n, ratio), cnf_text(n, clauses))
    return out


# ---------------------------------------------------------------- running

def parse_count(text, tool):
    if tool == "clasp":
        m = re.search(r"^c Models\s*:\s*(\d+)(\+?)", text, re.M)
        return int(m.group(1)) if m and not m.group(2) else None
    lines = [l for l in text.splitlines() if l and not l.startswith("c ")]
    return int(lines[-1]) if lines and lines[-1].isdigit() else None


def fmt(r):
    count, cpu, mem, to = r
    if to:
        return "%-9s %8s %6.0fM" % ("-", "timeout", mem)
    return "%-9s %7.2fs %6.1fM" % (count, cpu, mem)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--parvel", required=True)
    ap.add_argument("--baseline", help="a second parvel binary to compare with")
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--keep", help="write the generated instances here")
    ap.add_argument("--only", help="run only the instances whose name holds this")
    ap.add_argument("--seed", type=int, default=11)
    args = ap.parse_args()
    parvel = os.path.abspath(args.parvel)
    tools = {"parvel": lambda p: [parvel, "-count", p], "clasp": lambda p: ["clasp", "-n", "0", "-q", p]}
    if args.baseline:
        base = os.path.abspath(args.baseline)
        tools["baseline"] = lambda p: [base, "-count", p]

    tmp = None
    folder = args.keep
    if folder:
        os.makedirs(folder, exist_ok=True)
    else:
        tmp = tempfile.TemporaryDirectory()
        folder = tmp.name
    insts = instances(random.Random(args.seed), folder)
    if args.only:
        insts = [i for i in insts if args.only in i[0]]

    def task(path, tool):
        text, cpu, mem, to = run_measured(tools[tool](path), args.timeout)
        return (None if to else parse_count(text, "clasp" if tool == "clasp" else "parvel"), cpu, mem, to)

    res = {}
    with ThreadPoolExecutor(max_workers=args.jobs) as ex:
        futs = {(n, t): ex.submit(task, p, t) for n, p in insts for t in tools}
        for k, f in futs.items():
            res[k] = f.result()

    names = list(tools)
    print("%-24s " % "instance" + " ".join("%-26s" % ("%s" % t) for t in names))
    bad, ratios, bratios = [], [], []
    for name, _ in insts:
        print("%-24s " % name + " ".join("%-26s" % fmt(res[(name, t)]) for t in names))
        counts = {res[(name, t)][0] for t in names if res[(name, t)][0] is not None}
        if len(counts) > 1:
            bad.append("%s: counts disagree: %s" % (name, {t: res[(name, t)][0] for t in names}))
        if res[(name, "parvel")][0] is not None and res[(name, "clasp")][0] is not None:
            ratios.append(max(res[(name, "parvel")][1], 0.005) / max(res[(name, "clasp")][1], 0.005))
        if args.baseline and res[(name, "parvel")][0] is not None:
            b = res[(name, "baseline")]
            bcpu = args.timeout if b[3] else b[1]
            bratios.append(max(res[(name, "parvel")][1], 0.005) / max(bcpu, 0.005))
    print()
    if ratios:
        print("parvel / clasp: median CPU ratio %.3f over %d instances (max %.2f); total CPU %.2fs vs %.2fs" %
              (statistics.median(ratios), len(ratios), max(ratios),
               sum(res[(n, "parvel")][1] for n, _ in insts), sum(res[(n, "clasp")][1] for n, _ in insts)))
        print("parvel peak memory: median %.1fM, max %.1fM; clasp: median %.1fM, max %.1fM" %
              (statistics.median(res[(n, "parvel")][2] for n, _ in insts),
               max(res[(n, "parvel")][2] for n, _ in insts),
               statistics.median(res[(n, "clasp")][2] for n, _ in insts),
               max(res[(n, "clasp")][2] for n, _ in insts)))
    if bratios:
        print("parvel / baseline: median CPU ratio %.3f over %d instances" % (statistics.median(bratios), len(bratios)))
    for b in bad:
        print("WRONG:", b)
    print("%d disagreements" % len(bad))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
