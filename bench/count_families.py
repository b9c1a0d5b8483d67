#!/usr/bin/env python3
"""Model counting families beyond enumeration: parvel -count side by side
with clasp -n 0, PAR-2, per-family figures and the counter's cache hit rate.

Families (generated, fixed seed):
  classic   the instances of count_vs_clasp.py (10^3 to 10^6 models and
            near-threshold random 3-SAT);
  rand3     random 3-SAT of 50 to 80 variables at clause ratios 1.5 to 3;
  product   independent small formulas side by side (random 3-SAT, exactly-
            one rows, knapsack and cardinality OPB); the count is the
            product of the factors' counts, each taken by truth tables;
  chain     independent sets of paths and cycles (Fibonacci and Lucas
            numbers), implication chains (n + 1), sliding-window
            cardinality rows in OPB (counted by a small automaton);
  grid      independent sets of grids (transfer matrix), n queens (the
            known counts), pigeons in holes (m! / (m - n)!).
Every count is checked: against its closed form where it has one, else
against clasp where clasp finishes, else by the relation
count(F) = count(F & x) + count(F & ~x), with both sides counted by parvel.
A wrong count is a failure (exit status 1).

Figures: per instance the count, CPU time and peak memory of both tools;
per family the instances solved, PAR-2 (a timeout counts twice the limit)
and the median cache hit rate; over the whole suite PAR-2 of both tools
and the instances where parvel is slower than clasp. The hit rates come
from bench/count_bench (built with -DPARVEL_BENCH=ON), run once more on
each instance, outside the timings.

Usage: bench/count_families.py --parvel build/release/parvel
       [--stats build/release/bench/count_bench] [--timeout 60] [--jobs 4]
       [--only SUBSTRING] [--family NAME] [--keep DIR]
"""

import argparse
import math
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import count_vs_clasp as classic  # noqa: E402
from harness import run_measured  # noqa: E402


# ---------------------------------------------------------------- oracles

def truth_table_count(n, rows):
    """Models of rows over n <= 20 variables; a row is (lits, weights,
    op, bound) with op ">=" or "=", or a plain clause (a list of lits)."""
    size = 1 << n
    full = (1 << size) - 1
    tables = []
    for v in range(n):
        half = 1 << v
        pattern, length = ((1 << half) - 1) << half, 2 * half
        while length < size:
            pattern |= pattern << length
            length *= 2
        tables.append(pattern)

    def lit(l):
        t = tables[abs(l) - 1]
        return t if l > 0 else full ^ t

    acc = full
    for r in rows:
        if isinstance(r, list):
            t = 0
            for l in r:
                t |= lit(l)
        else:
            lits, ws, op, bound = r
            memo = {}

            def go(i, need):
                rest = sum(ws[i:])
                if op == ">=":
                    if need <= 0:
                        return full
                    if rest < need:
                        return 0
                elif need < 0 or need > rest:
                    return 0
                if i == len(lits):
                    return full
                if (i, need) not in memo:
                    x = lit(lits[i])
                    memo[(i, need)] = (x & go(i + 1, need - ws[i])) | ((full ^ x) & go(i + 1, need))
                return memo[(i, need)]

            t = go(0, bound)
        acc &= t
        if not acc:
            break
    return bin(acc).count("1")


def fibonacci(k):
    a, b = 0, 1
    for _ in range(k):
        a, b = b, a + b
    return a


def lucas(k):
    a, b = 2, 1
    for _ in range(k):
        a, b = b, a + b
    return a


def grid_independent_sets(rows, cols):
    """Transfer matrix over the independent subsets of the shorter side."""
    rows, cols = max(rows, cols), min(rows, cols)
    states = [s for s in range(1 << cols) if s & (s >> 1) == 0]
    ways = {s: 1 for s in states}
    for _ in range(rows - 1):
        ways = {t: sum(w for s, w in ways.items() if s & t == 0) for t in states}
    return sum(ways.values())


def window_count(n, k, r):
    """Assignments of n bits where every k consecutive bits hold at most r ones."""
    ways = {(): 1}
    for _ in range(n):
        nxt = {}
        for hist, w in ways.items():
            for b in (0, 1):
                h = (hist + (b,))[-(k - 1):] if k > 1 else ()
                full = hist + (b,)
                if len(full) >= k and sum(full[-k:]) > r:
                    continue
                nxt[h] = nxt.get(h, 0) + w
        ways = nxt
    return sum(ways.values())


QUEENS = {6: 4, 7: 40, 8: 92, 9: 352, 10: 724, 11: 2680, 12: 14200, 13: 73712}


# ---------------------------------------------------------------- families

def cnf_text(n, clauses):
    return classic.cnf_text(n, clauses)


def opb_text(n, rows):
    lines = ["* #variable= %d #constraint= %d\n" % (n, len(rows) + 1)]
    for lits, ws, op, bound in rows:
        lines.append(" ".join("%+d %sx%d" % (w, "~" if l < 0 else "", abs(l)) for w, l in zip(ws, lits))
                     + " %s %d ;\n" % (op, bound))
    # Names every variable, so that both tools count over all of them.
    lines.append(" ".join("+1 x%d" % v for v in range(1, n + 1)) + " >= 0 ;\n")
    return "".join(lines)


def queens(n):
    v = lambda r, c: r * n + c + 1
    lines = []
    for r in range(n):
        lines.append([v(r, c) for c in range(n)])
    cells = [(r, c) for r in range(n) for c in range(n)]
    for i, (r1, c1) in enumerate(cells):
        for r2, c2 in cells[i + 1:]:
            if r1 == r2 or c1 == c2 or abs(r1 - r2) == abs(c1 - c2):
                lines.append([-v(r1, c1), -v(r2, c2)])
    return n * n, lines


def pigeons(p, h):
    x = lambda i, j: i * h + j + 1
    cl = [[x(i, j) for j in range(h)] for i in range(p)]
    for i in range(p):
        for j in range(h):
            for k in range(j + 1, h):
                cl.append([-x(i, j), -x(i, k)])
    for j in range(h):
        for i in range(p):
            for k in range(i + 1, p):
                cl.append([-x(i, j), -x(k, j)])
    return p * h, cl


def families(rng, folder):
    """[(family, name, path, known count or None)]."""
    out = []

    def put(fam, name, text, known):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(text)
        out.append((fam, name, path, known))

    for name, path in classic.instances(random.Random(11), folder):
        out.append(("classic", name, path, None))

    for n, ratio in [(50, 1.5), (50, 2.0), (50, 3.0), (60, 1.5), (60, 2.0), (60, 2.5), (60, 3.0),
                     (70, 1.5), (70, 2.0), (70, 2.5), (70, 3.0), (80, 1.5), (80, 2.5), (80, 3.0)]:
        put("rand3", "f_rand3_%d_%.1f.cnf" % (n, ratio), cnf_text(n, classic.random3(rng, n, ratio)), None)

    # Products: each factor over its own variables.
    for k, size in [(4, 14), (8, 14), (16, 12), (30, 10)]:
        clauses, total, base = [], 1, 0
        for _ in range(k):
            cl = classic.random3(rng, size, 2.0)
            total *= truth_table_count(size, cl)
            clauses += [[l + base if l > 0 else l - base for l in c] for c in cl]
            base += size
        put("product", "f_prod_rand_%dx%d.cnf" % (k, size), cnf_text(base, clauses), total)
    for k in [5, 10, 20]:
        rows, total, base = [], 1, 0
        for _ in range(k):
            size = 12
            ws = [rng.randint(1, 20) for _ in range(size)]
            lits = [v + 1 for v in range(size)]
            knap = (lits, ws, ">=", sum(ws) // 2)
            card = ([-l for l in lits[:8]], [1] * 8, ">=", 3)
            total *= truth_table_count(size, [knap, card])
            for lits_, ws_, op, b in (knap, card):
                rows.append(([l + base if l > 0 else l - base for l in lits_], ws_, op, b))
            base += size
        put("product", "f_prod_knap_%d.opb" % k, opb_text(base, rows), total)
    for r, c in [(20, 6), (40, 5)]:
        put("product", "f_prod_exactly_one_%dx%d.cnf" % (r, c), cnf_text(r * c, classic.exactly_one_rows(r, c)),
            c ** r)

    for n in [100, 400, 2000]:
        edges = [(i, i + 1) for i in range(1, n)]
        put("chain", "f_path_%d.cnf" % n, cnf_text(n, classic.independent_sets(edges)), fibonacci(n + 2))
        put("chain", "f_cycle_%d.cnf" % n, cnf_text(n, classic.independent_sets(edges + [(1, n)])), lucas(n))
    for n in [200, 2000]:
        put("chain", "f_implies_%d.cnf" % n, cnf_text(n, [[-i, i + 1] for i in range(1, n)]), n + 1)
    for n, k, r in [(40, 4, 2), (60, 5, 2), (80, 6, 3)]:
        rows = [([-(i + j) for j in range(k)], [1] * k, ">=", k - r) for i in range(1, n - k + 2)]
        put("chain", "f_window_%d_%d_%d.opb" % (n, k, r), opb_text(n, rows), window_count(n, k, r))

    for rr, cc in [(8, 8), (10, 10), (12, 12), (6, 30)]:
        put("grid", "f_grid_%dx%d.cnf" % (rr, cc), cnf_text(rr * cc, classic.independent_sets(classic.grid_edges(rr, cc))),
            grid_independent_sets(rr, cc))
    for n in [8, 10, 11, 12, 13]:
        nv, cl = queens(n)
        put("grid", "f_queens_%d.cnf" % n, cnf_text(nv, cl), QUEENS[n])
    for p, h in [(8, 9), (9, 9), (7, 10)]:
        nv, cl = pigeons(p, h)
        put("grid", "f_pigeons_%d_%d.cnf" % (p, h), cnf_text(nv, cl), math.factorial(h) // math.factorial(h - p))
    return out


# ---------------------------------------------------------------- running

def parvel_stats(stats_bin, path, timeout):
    try:
        p = subprocess.run([stats_bin, path], capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    m = re.search(r"hit_rate=([0-9.]+)", p.stdout.decode())
    return float(m.group(1)) if m else None


def with_unit(path, lit, folder, tag):
    """A copy of a DIMACS file with one more unit clause."""
    text = open(path).read()
    head, rest = text.split("\n", 1)
    parts = head.split()
    parts[3] = str(int(parts[3]) + 1)
    out = os.path.join(folder, os.path.basename(path) + "." + tag + ".cnf")
    with open(out, "w") as f:
        f.write(" ".join(parts) + "\n" + rest + "%d 0\n" % lit)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--parvel", required=True)
    ap.add_argument("--stats", help="bench/count_bench, for the cache hit rates")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--only")
    ap.add_argument("--family")
    ap.add_argument("--keep")
    ap.add_argument("--seed", type=int, default=2006)
    args = ap.parse_args()
    parvel = os.path.abspath(args.parvel)
    tools = {"parvel": lambda p: [parvel, "-count", p], "clasp": lambda p: ["clasp", "-n", "0", "-q", p]}

    tmp = None
    folder = args.keep
    if folder:
        os.makedirs(folder, exist_ok=True)
    else:
        tmp = tempfile.TemporaryDirectory()
        folder = tmp.name
    insts = families(random.Random(args.seed), folder)
    if args.only:
        insts = [i for i in insts if args.only in i[1]]
    if args.family:
        insts = [i for i in insts if i[0] == args.family]

    def task(path, tool):
        text, cpu, mem, to = run_measured(tools[tool](path), args.timeout)
        return (None if to else classic.parse_count(text, tool), cpu, mem, to)

    res, hits = {}, {}
    with ThreadPoolExecutor(max_workers=args.jobs) as ex:
        futs = {(n, t): ex.submit(task, p, t) for _, n, p, _ in insts for t in tools}
        hfuts = {n: ex.submit(parvel_stats, os.path.abspath(args.stats), p, args.timeout)
                 for _, n, p, _ in insts} if args.stats else {}
        for k, f in futs.items():
            res[k] = f.result()
        for k, f in hfuts.items():
            hits[k] = f.result()

    bad = []
    checked = {}
    for fam, name, path, known in insts:
        got = res[(name, "parvel")][0]
        peer = res[(name, "clasp")][0]
        if got is None:
            checked[name] = "-"
            continue
        if known is not None:
            checked[name] = "closed form"
            if got != known:
                bad.append("%s: parvel %d, closed form %d" % (name, got, known))
        elif peer is not None:
            checked[name] = "clasp"
            if got != peer:
                bad.append("%s: parvel %d, clasp %d" % (name, got, peer))
        elif path.endswith(".cnf"):
            # count(F) = count(F & x) + count(F & ~x) for the first variable of the first clause.
            first = open(path).read().split("\n", 2)[1].split()[0]
            x = abs(int(first))
            a = task(with_unit(path, x, folder, "pos"), "parvel")[0]
            b = task(with_unit(path, -x, folder, "neg"), "parvel")[0]
            checked[name] = "split on x%d" % x
            if a is None or b is None or a + b != got:
                bad.append("%s: %s != %s + %s" % (name, got, a, b))
        else:
            checked[name] = "unchecked"

    def par2(name, tool):
        r = res[(name, tool)]
        return 2 * args.timeout if r[3] or r[0] is None else r[1]

    print("%-26s %-9s %-30s %-30s %-8s %s" % ("instance", "family", "parvel", "clasp", "hits", "checked by"))
    for fam, name, _, _ in insts:
        h = hits.get(name)
        print("%-26s %-9s %-30s %-30s %-8s %s" % (name, fam, classic.fmt(res[(name, "parvel")])[:30],
                                                  classic.fmt(res[(name, "clasp")])[:30],
                                                  "-" if h is None else "%.3f" % h, checked[name]))
    print()
    print("%-9s %5s %16s %16s %10s" % ("family", "count", "parvel solved/PAR-2", "clasp solved/PAR-2", "hit rate"))
    fams = []
    for fam, _, _, _ in insts:
        if fam not in fams:
            fams.append(fam)
    for fam in fams + ["all"]:
        names = [n for f, n, _, _ in insts if fam in (f, "all")]
        sp = sum(1 for n in names if res[(n, "parvel")][0] is not None)
        sc = sum(1 for n in names if res[(n, "clasp")][0] is not None)
        pp = statistics.mean(par2(n, "parvel") for n in names)
        pc = statistics.mean(par2(n, "clasp") for n in names)
        hr = [hits[n] for n in names if hits.get(n) is not None]
        print("%-9s %5d %8d / %7.2f %8d / %7.2f %10s" % (fam, len(names), sp, pp, sc, pc,
                                                         "%.3f" % statistics.median(hr) if hr else "-"))
    slower = [n for _, n, _, _ in insts if par2(n, "parvel") > max(par2(n, "clasp"), 0.05) * 1.0 + 0.02]
    print()
    print("parvel slower than clasp on %d instances%s" % (len(slower), (": " + ", ".join(slower)) if slower else ""))
    for b in bad:
        print("WRONG:", b)
    print("%d wrong counts" % len(bad))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
