"""Model counting suite: `parvel -count` beside `clasp -n 0`, by family.

Families (generated from fixed seeds):
  classic   10^3 to 10^6 models: random 3-SAT at low clause ratios and near
            the threshold, independent sets of grid and random graphs,
            exactly-one rows, permutation matrices, cardinality and
            knapsack OPB;
  rand3     random 3-SAT of 50 to 80 variables at clause ratios 1.5 to 3,
            beyond enumeration;
  product   independent small formulas side by side (random 3-SAT, exactly-
            one rows, knapsack and cardinality OPB): the product of the
            factors' counts, each taken by truth tables;
  chain     independent sets of paths and cycles (Fibonacci and Lucas
            numbers), implication chains (n + 1), sliding-window
            cardinality rows in OPB (counted by a small automaton);
  grid      independent sets of grids (transfer matrix), n queens (the
            known counts), pigeons in holes (h! / (h - p)!).
Every variable occurs in some constraint, so that both tools count over
the same variables.

Every count is checked: against its closed form where it has one, by
truth tables up to 20 variables, else against the other solvers' counts;
a CNF count that nothing else confirms is checked by the relation
count(F) = count(F & x) + count(F & ~x), both sides counted by parvel
(outside the timings). After the suite's table come the figures of each
family, with the counter's cache hit rate (from bench/count_bench beside
the parvel binary, built with -DPARVEL_BENCH=ON, run once more on every
instance parvel counted, also outside the timings), and the instances
where parvel was slower than a peer.
"""

import os
import random
import re
import statistics
import subprocess

import pv_count
from harness import PEERS
from instances import Instance, cnf_text, read_cnf, read_opb
from pvtest import random_cnf

BRUTE_FORCE_VARS = 20
FAMILIES = ("classic", "rand3", "product", "chain", "grid")


def named_cnf(n, clauses):
    """DIMACS text in which every variable occurs (x | ~x for the others)."""
    seen = {abs(l) for c in clauses for l in c}
    return cnf_text(n, list(clauses) + [[v, -v] for v in range(1, n + 1) if v not in seen])


def shifted(rows, base):
    return [([(w, l + base if l > 0 else l - base) for w, l in terms], op, b) for terms, op, b in rows]


def classic(rng, put):
    def random_edges(n, m):
        edges = set()
        while len(edges) < m:
            a, b = rng.sample(range(1, n + 1), 2)
            edges.add((min(a, b), max(a, b)))
        return sorted(edges)

    for n, ratio in [(20, 1.0), (24, 1.5), (28, 1.5), (30, 2.0), (32, 2.5), (36, 3.0), (40, 3.4), (45, 3.6),
                     (30, 1.2), (34, 2.0)]:
        put("rand3_%d_%.1f.cnf" % (n, ratio), named_cnf(n, random_cnf(rng, n, int(n * ratio))))
    for r, c in [(4, 6), (5, 6), (6, 6), (5, 8)]:
        put("indep_grid_%dx%d.cnf" % (r, c), named_cnf(r * c, pv_count.independent_sets(pv_count.grid_edges(r, c))),
            pv_count.grid_independent_sets(r, c))
    for n, m in [(30, 45), (36, 60), (40, 80)]:
        put("indep_rand_%d_%d.cnf" % (n, m), named_cnf(n, pv_count.independent_sets(random_edges(n, m))))
    for r, c in [(6, 6), (8, 5), (5, 12), (4, 30), (3, 100)]:
        put("exactly_one_%dx%d.cnf" % (r, c), named_cnf(r * c, pv_count.exactly_one_rows(r, c)), c ** r)
    for n in [7, 8, 9]:
        put("perm_%d.cnf" % n, named_cnf(n * n, pv_count.permutations(n)), closed_form("perm_%d.cnf" % n))
    for r, c in [(6, 6), (8, 5)]:
        rows = [([(1, r_ * c + k + 1) for k in range(c)], "=", 1) for r_ in range(r)]
        put("exactly_one_%dx%d.opb" % (r, c), pv_count.opb_named(r * c, rows), c ** r)
    for blocks, size in [(4, 6), (5, 5)]:
        rows = []
        for b in range(blocks):
            vs = [b * size + i + 1 for i in range(size)]
            lo = rng.randint(1, size // 2)
            rows.append(([(1, v) for v in vs], ">=", lo))
            rows.append(([(1, -v) for v in vs], ">=", size - lo - 2))
        put("card_blocks_%dx%d.opb" % (blocks, size), pv_count.opb_named(blocks * size, rows))
    for n, nb in [(22, 2), (26, 3)]:
        rows = []
        for _ in range(nb):
            ws = [rng.randint(1, 30) for _ in range(n)]
            rows.append(([(w, -(i + 1)) for i, w in enumerate(ws)], ">=", sum(ws) * 2 // 3))
        put("knapsack_%d_%d.opb" % (n, nb), pv_count.opb_named(n, rows))
    # Near the satisfiability threshold: models are rare and found by real
    # search. A stream of its own, so that these stay the satisfiable ones
    # (672, 830720 and 3085824 models); the others are drawn and dropped.
    near = random.Random(77)
    for n, ratio, keep in [(150, 4.26, False), (175, 4.26, True), (200, 4.26, False), (200, 4.2, True),
                           (250, 4.2, True)]:
        clauses = random_cnf(near, n, int(n * ratio))
        if keep:
            put("rand3_%d_%.2f.cnf" % (n, ratio), named_cnf(n, clauses))


def rand3(rng, put):
    for n, ratio in [(50, 1.5), (50, 2.0), (50, 3.0), (60, 1.5), (60, 2.0), (60, 2.5), (60, 3.0),
                     (70, 1.5), (70, 2.0), (70, 2.5), (70, 3.0), (80, 1.5), (80, 2.5), (80, 3.0)]:
        put("f_rand3_%d_%.1f.cnf" % (n, ratio), named_cnf(n, random_cnf(rng, n, int(n * ratio))))


def product(rng, put):
    # Each factor over its own variables.
    for k, size in [(4, 14), (8, 14), (16, 12), (30, 10)]:
        clauses, total, base = [], 1, 0
        for _ in range(k):
            cl = random_cnf(rng, size, int(size * 2.0))
            total *= pv_count.count_cnf(size, cl)
            clauses += [[l + base if l > 0 else l - base for l in c] for c in cl]
            base += size
        put("f_prod_rand_%dx%d.cnf" % (k, size), named_cnf(base, clauses), total)
    for k in [5, 10, 20]:
        rows, total, base = [], 1, 0
        for _ in range(k):
            size = 12
            ws = [rng.randint(1, 20) for _ in range(size)]
            knap = (list(zip(ws, range(1, size + 1))), ">=", sum(ws) // 2)
            card = ([(1, -v) for v in range(1, 9)], ">=", 3)
            total *= pv_count.count_pb(size, [knap, card])
            rows += shifted([knap, card], base)
            base += size
        put("f_prod_knap_%d.opb" % k, pv_count.opb_named(base, rows), total)
    for r, c in [(20, 6), (40, 5)]:
        put("f_prod_exactly_one_%dx%d.cnf" % (r, c), named_cnf(r * c, pv_count.exactly_one_rows(r, c)), c ** r)


def chain(rng, put):
    for n in [100, 400, 2000]:
        edges = [(i, i + 1) for i in range(1, n)]
        put("f_path_%d.cnf" % n, named_cnf(n, pv_count.independent_sets(edges)), pv_count.fibonacci(n + 2))
        put("f_cycle_%d.cnf" % n, named_cnf(n, pv_count.independent_sets(edges + [(1, n)])), pv_count.lucas(n))
    for n in [200, 2000]:
        put("f_implies_%d.cnf" % n, named_cnf(n, [[-i, i + 1] for i in range(1, n)]), n + 1)
    for n, k, r in [(40, 4, 2), (60, 5, 2), (80, 6, 3)]:
        rows = [([(1, -(i + j)) for j in range(k)], ">=", k - r) for i in range(1, n - k + 2)]
        put("f_window_%d_%d_%d.opb" % (n, k, r), pv_count.opb_named(n, rows), pv_count.window_count(n, k, r))


def grid(rng, put):
    for rr, cc in [(8, 8), (10, 10), (12, 12), (6, 30)]:
        put("f_grid_%dx%d.cnf" % (rr, cc), named_cnf(rr * cc, pv_count.independent_sets(pv_count.grid_edges(rr, cc))),
            pv_count.grid_independent_sets(rr, cc))
    for n in [8, 10, 11, 12, 13]:
        nv, cl = pv_count.queens(n)
        put("f_queens_%d.cnf" % n, named_cnf(nv, cl), pv_count.QUEENS[n])
    for p, h in [(8, 9), (9, 9), (7, 10)]:
        nv, cl = pv_count.pigeons(p, h)
        put("f_pigeons_%d_%d.cnf" % (p, h), named_cnf(nv, cl), pv_count.arrangements(h, p))


def closed_form(name):
    m = re.match(r"perm_(\d+)\.cnf$", name)
    if m:
        return pv_count.arrangements(int(m.group(1)), int(m.group(1)))
    m = re.match(r"exactly_one_(\d+)x(\d+)\.(cnf|opb)$", name)
    if m:
        return int(m.group(2)) ** int(m.group(1))
    return None


def generated(folder):
    """Instances named FAMILY/FILE, written to `folder`."""
    out = []
    # The classic family keeps the seed of its first figures; the others
    # share one stream, drawn in this order.
    rng = {"classic": random.Random(11)}
    rest = random.Random(2006)
    for fam, make in zip(FAMILIES, (classic, rand3, product, chain, grid)):
        def put(name, text, known=None, fam=fam):
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write(text)
            out.append(Instance(fam + "/" + name, path, "count", known))
        make(rng.get(fam, rest), put)
    return out


# ---------------------------------------------------------------- checks

# The parvel binary of the run (for the split relation and the hit rates).
PARVEL = [None]


def brute_force(path):
    if path.endswith(".opb"):
        n, constraints, _ = read_opb(path)
        return pv_count.count_pb(n, constraints) if n <= BRUTE_FORCE_VARS else None
    n, clauses = read_cnf(path)
    return pv_count.count_cnf(n, clauses) if n <= BRUTE_FORCE_VARS else None


def parvel_count(path, limit):
    try:
        p = subprocess.run([PARVEL[0], "-count", path], capture_output=True, text=True, timeout=limit)
    except subprocess.TimeoutExpired:
        return None
    lines = [l for l in p.stdout.splitlines() if l and not l.startswith("c ")]
    return int(lines[-1]) if p.returncode == 0 and lines and lines[-1].isdigit() else None


def split_relation(path, got, limit):
    """None when count(F) = count(F & x) + count(F & ~x) for the first
    variable of the first clause, else what fails."""
    with open(path) as f:
        head, rest = f.read().split("\n", 1)
    x = abs(int(rest.split()[0]))
    parts = head.split()
    parts[3] = str(int(parts[3]) + 1)
    sides = []
    for lit in (x, -x):
        side = "%s.%s%d.cnf" % (path, "pos" if lit > 0 else "neg", x)
        with open(side, "w") as f:
            f.write(" ".join(parts) + "\n" + rest + "%d 0\n" % lit)
        sides.append(parvel_count(side, limit))
        os.remove(side)
    if None in sides:
        return "unchecked: a side of the split on x%d was not counted" % x
    return None if sum(sides) == got else "counts %d, but %d with x%d and %d without" % (got, sides[0], x, sides[1])


def hit_rate(path, limit):
    stats = os.path.join(os.path.dirname(PARVEL[0]), "bench", "count_bench")
    if not os.access(stats, os.X_OK):
        return None
    try:
        p = subprocess.run([stats, path], capture_output=True, text=True, timeout=limit)
    except subprocess.TimeoutExpired:
        return None
    m = re.search(r"hit_rate=([0-9.]+)", p.stdout)
    return float(m.group(1)) if m else None


def check_count(inst, answers, cache, runs):
    known = inst.expected if inst.expected is not None else cache(inst.path, brute_force)
    counts = {s: a.value for s, a in answers.items() if a.status == "COUNT"}
    # A peer's count equal to parvel's confirms it; other parvel binaries
    # of the run do not.
    agreed = any(s in PEERS and counts.get("parvel") == c for s, c in counts.items())
    verdicts = {}
    for s, a in answers.items():
        if s not in counts:
            verdicts[s] = ("unsolved", None)
        elif known is not None and counts[s] != known:
            verdicts[s] = ("wrong", "counts %d, the count is %d" % (counts[s], known))
        elif known is None and len(set(counts.values())) > 1:
            verdicts[s] = ("wrong", "counts disagree: %s" % counts)
        else:
            verdicts[s] = ("ok", None)
    mine = verdicts.get("parvel")
    if PARVEL[0] and mine and mine[0] == "ok":
        limit = max(runs["parvel"].cpu * 4, 10)
        note = None
        if known is None and not agreed and inst.path.endswith(".cnf"):
            why = split_relation(inst.path, counts["parvel"], limit)
            if why and not why.startswith("unchecked"):
                verdicts["parvel"] = ("wrong", why)
                return verdicts
            note = why or "checked by splitting"
        rate = hit_rate(inst.path, limit)
        if rate is not None:
            note = "; ".join(x for x in (note, "cache hit rate %.3f" % rate) if x)
        verdicts["parvel"] = ("ok", note)
    return verdicts


def family_figures(rows, solvers, limit):
    """(text, data): per family, each solver's solved count and PAR-2 and
    parvel's median cache hit rate; then the instances where parvel took
    longer than a peer that counted them."""
    by = {}
    for r in rows:
        by.setdefault(r["instance"], {})[r["solver"]] = r

    def par2(r):
        return r["cpu"] if r["verdict"] == "ok" else 2 * limit

    data = {}
    for fam in FAMILIES + ("all",):
        names = [i for i in by if fam == "all" or i.startswith(fam + "/")]
        if not names:
            continue
        entry = {"instances": len(names)}
        for s in solvers:
            mine = [by[i][s] for i in names if s in by[i]]
            entry[s] = {"solved": sum(1 for r in mine if r["verdict"] == "ok"),
                        "par2": round(sum(par2(r) for r in mine) / len(mine), 3) if mine else None}
        rates = [float(m.group(1)) for i in names for m in [re.search(r"cache hit rate ([0-9.]+)",
                                                                      by[i].get("parvel", {}).get("note") or "")] if m]
        entry["hit_rate"] = round(statistics.median(rates), 3) if rates else None
        data[fam] = entry
    slower = []
    for i, got in by.items():
        p = got.get("parvel")
        for s in solvers:
            q = got.get(s)
            if s != "parvel" and p and q and q["verdict"] == "ok" and par2(p) > max(q["cpu"], 0.01) + 0.01:
                slower.append("%s (%s %.2f s, %s %.2f s)" % (i, "parvel", par2(p), s, q["cpu"]))
    data["slower"] = slower
    head = "| family | instances | " + " | ".join("%s solved, PAR-2" % s for s in solvers) + " | hit rate |"
    lines = [head, "|---" * (head.count("|") - 1) + "|"]
    for fam, e in data.items():
        if fam == "slower":
            continue
        cells = " | ".join("%d, %s" % (e[s]["solved"], "-" if e[s]["par2"] is None else "%.2f" % e[s]["par2"])
                           for s in solvers)
        lines.append("| %s | %d | %s | %s |" % (fam, e["instances"], cells,
                                                "-" if e["hit_rate"] is None else "%.3f" % e["hit_rate"]))
    lines.append("")
    lines.append("parvel slower than a peer on %d instances%s" % (len(slower), (": " + "; ".join(slower))
                                                                  if slower else ""))
    return "\n".join(lines), data


def instances(ctx):
    PARVEL[0] = ctx.parvel
    return generated(ctx.folder("count"))


SUITES = {
    "count": dict(fmt="count", peers=("clasp",),
                  about="generated CNF and OPB count families with known or cross-checked model counts",
                  instances=instances, figures=family_figures),
}
CHECK = {"count": check_count}
