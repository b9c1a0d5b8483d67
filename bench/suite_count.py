"""Model counting suite: `parvel -count` beside `clasp -n 0`.

The instances are the families of bench/count_vs_clasp.py (that script
still runs on its own, with a second parvel binary for before/after
comparisons). Every count is cross-checked: the solvers' counts agree, a
count of 20 variables or fewer equals brute force over truth tables, and
the families with a closed form (n x n permutation matrices: n!; r rows of
exactly one of c: c^r) equal it.
"""

import math
import random
import re

import count_vs_clasp
import pv_count
from instances import Instance, read_cnf, read_opb

BRUTE_FORCE_VARS = 20


def closed_form(name):
    m = re.match(r"perm_(\d+)\.cnf$", name)
    if m:
        return math.factorial(int(m.group(1)))
    m = re.match(r"exactly_one_(\d+)x(\d+)\.(cnf|opb)$", name)
    if m:
        return int(m.group(2)) ** int(m.group(1))
    return None


def generated(folder, seed=11):
    return [Instance("gen/" + name, path, "count", closed_form(name))
            for name, path in count_vs_clasp.instances(random.Random(seed), folder)]


def brute_force(path):
    if path.endswith(".opb"):
        n, constraints, _ = read_opb(path)
        return pv_count.count_pb(n, constraints) if n <= BRUTE_FORCE_VARS else None
    n, clauses = read_cnf(path)
    return pv_count.count_cnf(n, clauses) if n <= BRUTE_FORCE_VARS else None


def check_count(inst, answers, cache, runs):
    known = inst.expected if inst.expected is not None else cache(inst.path, brute_force)
    counts = {s: a.value for s, a in answers.items() if a.status == "COUNT"}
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
    return verdicts


SUITES = {
    "count": dict(fmt="count", peers=("clasp",),
                  about="generated CNF and OPB families with known or cross-checked model counts",
                  instances=lambda ctx: generated(ctx.folder("count"))),
}
CHECK = {"count": check_count}
