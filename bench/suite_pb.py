"""Pseudo-boolean suites: generated decision and optimisation families,
pigeon-hole written with cardinality constraints, and the shared OPB folder.

pb-decision and pb-optim hold knapsack, set-cover and vertex-cover families
(the decision variants put a bound near the optimum, so some are
satisfiable and some not). pb-php is pigeon-hole with n + 1 pigeons and n
holes, each pigeon in some hole and each hole's "at most one" a single
cardinality constraint: easy for cutting-planes reasoning, exponential for
resolution. shared-opb is the top-level shared OPB folder with the answers
of its MANIFEST.tsv (its hard, edge and negative subfolders are left out).
"""

import os
import random

from instances import Instance, MissingSet, check_opb, manifest_answer, read_manifest


def header(nbvars, nbcons):
    return "* #variable= %d #constraint= %d\n" % (nbvars, nbcons)


def knapsack(rng, n, decision):
    w = [rng.randint(10, 100) for _ in range(n)]
    v = [rng.randint(10, 100) for _ in range(n)]
    cap = sum(w) // 2
    lines = []
    if not decision:
        lines.append("min: " + " ".join("-%d x%d" % (v[i], i + 1) for i in range(n)) + " ;")
    lines.append(" ".join("-%d x%d" % (w[i], i + 1) for i in range(n)) + " >= -%d ;" % cap)
    nbcons = 1
    if decision:
        # a target near the greedy bound, so some are SAT and some UNSAT
        order = sorted(range(n), key=lambda i: -v[i] / w[i])
        room, best = cap, 0
        for i in order:
            if w[i] <= room:
                room -= w[i]
                best += v[i]
        lines.append(" ".join("+%d x%d" % (v[i], i + 1) for i in range(n)) + " >= %d ;" % (best + rng.randint(-5, 8)))
        nbcons = 2
    return header(n, nbcons) + "\n".join(lines) + "\n"


def set_cover(rng, elements, sets, decision):
    members = [rng.sample(range(elements), rng.randint(2, max(3, elements // 6))) for _ in range(sets)]
    cover = [[s for s in range(sets) if e in members[s]] for e in range(elements)]
    for e in range(elements):
        if not cover[e]:
            s = rng.randrange(sets)
            members[s].append(e)
            cover[e] = [s]
    cost = [rng.randint(1, 20) for _ in range(sets)]
    lines = []
    if not decision:
        lines.append("min: " + " ".join("+%d x%d" % (cost[s], s + 1) for s in range(sets)) + " ;")
    for e in range(elements):
        lines.append(" ".join("+1 x%d" % (s + 1) for s in cover[e]) + " >= 1 ;")
    if decision:
        lines.append(" ".join("-%d x%d" % (cost[s], s + 1) for s in range(sets)) + " >= -%d ;" % (sum(cost) // 5))
    return header(sets, len(lines) - (0 if decision else 1)) + "\n".join(lines) + "\n"


def vertex_cover(rng, n, p, decision):
    edges = [(u, v) for u in range(n) for v in range(u + 1, n) if rng.random() < p]
    used = sorted({x for e in edges for x in e})
    lines = []
    if not decision:
        lines.append("min: " + " ".join("+1 x%d" % (u + 1) for u in used) + " ;")
    for u, v in edges:
        lines.append("+1 x%d +1 x%d >= 1 ;" % (u + 1, v + 1))
    if decision:
        lines.append(" ".join("-1 x%d" % (u + 1) for u in used) + " >= -%d ;" % int(len(used) * 0.6))
    return header(n, len(lines) - (0 if decision else 1)) + "\n".join(lines) + "\n"


def pigeon_hole_card(holes):
    """holes + 1 pigeons; x(p,h) = pigeon p sits in hole h."""
    pigeons = holes + 1
    var = lambda p, h: p * holes + h + 1  # noqa: E731
    lines = [" ".join("+1 x%d" % var(p, h) for h in range(holes)) + " >= 1 ;" for p in range(pigeons)]
    lines += [" ".join("-1 x%d" % var(p, h) for p in range(pigeons)) + " >= -1 ;" for h in range(holes)]
    return header(pigeons * holes, len(lines)) + "\n".join(lines) + "\n"


def generated(seed, folder, decision):
    """The families of the earlier PB comparison, drawn from one stream so
    the decision and optimisation variants stay the instances they were."""
    rng = random.Random(seed)
    out = []

    def put(name, text, keep):
        path = os.path.join(folder, name)
        if keep:
            with open(path, "w") as f:
                f.write(text)
            out.append(Instance("gen/" + name[:-4], path, "opb"))

    for i, n in enumerate([15, 20, 25, 30, 35]):
        put("knapsack_%d_%d.opb" % (n, i), knapsack(rng, n, False), not decision)
        put("knapsack_dec_%d_%d.opb" % (n, i), knapsack(rng, n, True), decision)
    for i, (e, s) in enumerate([(30, 20), (50, 30), (80, 40), (100, 60), (150, 80)]):
        put("setcover_%d_%d_%d.opb" % (e, s, i), set_cover(rng, e, s, False), not decision)
        put("setcover_dec_%d_%d_%d.opb" % (e, s, i), set_cover(rng, e, s, True), decision)
    for i, (n, p) in enumerate([(30, 0.2), (40, 0.15), (50, 0.1), (60, 0.08), (70, 0.08)]):
        put("vcover_%d_%d.opb" % (n, i), vertex_cover(rng, n, p, False), not decision)
        put("vcover_dec_%d_%d.opb" % (n, i), vertex_cover(rng, n, p, True), decision)
    # Larger optimisation instances that take the peers seconds.
    if not decision:
        for i, (n, p) in enumerate([(90, 0.06), (100, 0.05), (120, 0.04)]):
            put("vcover_%d_big%d.opb" % (n, i), vertex_cover(rng, n, p, False), True)
    return out


PHP_HOLES = (4, 6, 8, 10, 12, 15, 20, 25, 30)


def php_instances(folder):
    out = []
    for h in PHP_HOLES:
        path = os.path.join(folder, "php_card_%d_%d.opb" % (h + 1, h))
        with open(path, "w") as f:
            f.write(pigeon_hole_card(h))
        out.append(Instance("gen/php-card-%d-%d" % (h + 1, h), path, "opb", "UNSAT"))
    return out


def shared(opb_root):
    if not os.path.isdir(opb_root):
        raise MissingSet("no shared OPB folder at %s" % opb_root)
    return [Instance(name, os.path.join(opb_root, name), "opb", manifest_answer(row))
            for name, row in read_manifest(opb_root, (".opb",))]


PEERS = ("clasp", "minisat+", "sat4j")
SUITES = {
    "pb-decision": dict(fmt="opb", peers=PEERS, about="generated knapsack, set-cover and vertex-cover decisions",
                        instances=lambda ctx: generated(7, ctx.folder("pb-decision"), True)),
    "pb-optim": dict(fmt="opb", peers=PEERS, about="generated knapsack, set-cover and vertex-cover optimisation",
                     instances=lambda ctx: generated(7, ctx.folder("pb-optim"), False)),
    "pb-php": dict(fmt="opb", peers=PEERS,
                   about="pigeon-hole, n+1 pigeons in n holes, each hole one at-most-one constraint",
                   instances=lambda ctx: php_instances(ctx.folder("pb-php"))),
    "shared-opb": dict(fmt="opb", peers=PEERS, about="shared OPB folder (manifest answers)",
                       instances=lambda ctx: shared(os.path.join(ctx.shared, "opb"))),
}
CHECK = {"opb": check_opb}
