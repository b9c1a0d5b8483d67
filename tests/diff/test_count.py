"""Randomised differential test of model counting against brute force.

Random CNF and OPB problems of up to 14 variables are counted with -count
and with -count -verbose: both must give the brute-force count, and the
verbose run must print the header, one "c N models found" line per model in
order, then the same bare count.

Then harder problems of up to 22 variables, where the counting search meets
conflicts, learns and back-jumps: dense random CNF with clauses of two to
four literals, exactly-one rows and permutation matrices with forbidden
cells, independent sets with extra clauses, and OPB problems with many
constraints. -count must give the truth-table count; -count -verbose too
where the count is small enough to list. Fixed seed, bounded count.
"""

import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))

import pvtest  # noqa: E402
import pv_count  # noqa: E402
import pv_opb  # noqa: E402

SEED = 4242
ROUNDS = 150
RULE = "c " + "=" * 86


def header(nbclauses, nbvars):
    return [RULE,
            "c | Number of non-unit clauses : %9d                                             |" % nbclauses,
            "c | Number of variables        : %9d                                             |" % nbvars]


HARD_ROUNDS = 160
VERBOSE_LIMIT = 3000  # largest count whose model lines the hard part checks


def check(parvel, tally, path, name, nbvars, want, verbose=True):
    try:
        check_runs(parvel, tally, path, name, nbvars, want, verbose)
    except subprocess.TimeoutExpired:
        tally.check(False, "%s: no answer within 60 s" % name)


def check_runs(parvel, tally, path, name, nbvars, want, verbose):
    out, err, code = pvtest.run(parvel, ["-count", path], timeout=60)
    lines = out.splitlines()
    tally.check(code == 0 and not err and lines == ["c solving " + path, str(want)],
                "%s: -count wants %d, got %r %r exit %d" % (name, want, out, err, code))
    if not verbose:
        return
    out, err, code = pvtest.run(parvel, ["-count", "-verbose", path], timeout=60)
    lines = out.splitlines()
    # The clause count in the header is that of the simplified problem,
    # which the test does not recompute: only its frame is checked.
    ok = code == 0 and not err and len(lines) >= 5 and lines[0] == "c solving " + path
    ok = ok and lines[1] == RULE and lines[3] == header(0, nbvars)[2]
    ok = ok and re.fullmatch(r"c \| Number of non-unit clauses : +\d+ {45}\|", lines[2]) is not None
    ok = ok and lines[4:] == ["c %d models found" % i for i in range(1, want + 1)] + [str(want)]
    tally.check(ok, "%s: -count -verbose wants %d, got %r" % (name, want, out[-500:]))


def hard_cnf(rng, kind):
    """(nbvars, clauses) of one harder CNF instance of the given kind."""
    if kind == 0:
        # Alternately many short clauses (learned units are frequent) and
        # denser longer ones (back-jumps that stop at the floor are).
        n = rng.randint(14, 22)
        if rng.random() < 0.5:
            return n, pvtest.random_cnf(rng, n, rng.randint(n, 4 * n), k=[2, 2, 3, 3, 3, 4])
        return n, pvtest.random_cnf(rng, n, rng.randint(3 * n, 6 * n), k=[3, 4, 4, 5])
    if kind == 1:
        # Exactly one per row, some cells forbidden, a few random binaries.
        rows, cols = rng.randint(3, 5), rng.randint(3, 4)
        n = rows * cols
        cl = []
        for r in range(rows):
            cl += pv_count.exactly_one([r * cols + c + 1 for c in range(cols)])
        cl += [[-rng.randint(1, n)] for _ in range(rng.randint(0, 2))]
        cl += pvtest.random_cnf(rng, n, rng.randint(0, n), k=2)
        return n, cl
    if kind == 2:
        # Permutation matrices with forbidden cells.
        m = 4
        v = lambda r, c: r * m + c + 1
        cl = []
        for r in range(m):
            cl += pv_count.exactly_one([v(r, c) for c in range(m)])
        for c in range(m):
            cl += pv_count.exactly_one([v(r, c) for r in range(m)])
        cl += [[-rng.randint(1, m * m)] for _ in range(rng.randint(0, 4))]
        return m * m, cl
    # Independent sets of a random graph, with some random 3-clauses.
    n = rng.randint(14, 22)
    edges = {tuple(sorted(rng.sample(range(1, n + 1), 2))) for _ in range(rng.randint(n, 2 * n))}
    return n, [[-a, -b] for a, b in sorted(edges)] + pvtest.random_cnf(rng, n, rng.randint(0, n), k=3)


def hard_opb(rng):
    """Knapsack-like and cardinality constraints over 12 to 20 variables,
    bounds around half their weight so that most instances have models."""
    n = rng.randint(12, 20)
    return n, [pv_count.random_pb(rng, n, (3, 8), 6, card=0.3, eq=0.15, most=(1, 2))
               for _ in range(rng.randint(n // 3, n))]


def main():
    parvel = pvtest.parvel_from_argv()
    rng = random.Random(SEED)
    tally = pvtest.Tally()
    with tempfile.TemporaryDirectory() as tmp:
        for idx in range(HARD_ROUNDS):
            if idx % 5 == 4:
                nbvars, cons = hard_opb(rng)
                path = os.path.join(tmp, "hp%d.opb" % idx)
                with open(path, "w") as f:
                    f.write(pv_opb.opb_text(rng, nbvars, cons, None))
                want = pv_count.count_pb(nbvars, cons)
            else:
                nbvars, clauses = hard_cnf(rng, idx % 5)
                path = os.path.join(tmp, "hc%d.cnf" % idx)
                with open(path, "w") as f:
                    f.write(pvtest.dimacs_text(nbvars, clauses))
                want = pv_count.count_cnf(nbvars, clauses)
            check(parvel, tally, path, "hard instance %d" % idx, nbvars, want, verbose=want <= VERBOSE_LIMIT)
        for idx in range(ROUNDS):
            nbvars = rng.randint(0, 14 if idx % 5 == 0 else 9)
            if idx % 2 == 0:
                nbclauses = rng.randint(0, 4 * max(nbvars, 1))
                clauses = pvtest.random_cnf(rng, max(nbvars, 1), nbclauses, k=[1, 2, 3, 3, 4]) if nbvars else []
                path = os.path.join(tmp, "c%d.cnf" % idx)
                with open(path, "w") as f:
                    f.write(pvtest.dimacs_text(nbvars, clauses))
                want = pvtest.brute_force_count(nbvars, clauses)
            else:
                nbvars = max(nbvars, 1)
                cons, obj = pv_opb.random_instance(rng, nbvars, rng.randint(0, nbvars + 2),
                                                   with_objective=rng.random() < 0.5)
                path = os.path.join(tmp, "p%d.opb" % idx)
                with open(path, "w") as f:
                    f.write(pv_opb.opb_text(rng, nbvars, cons, obj))
                want, _ = pv_opb.brute_force(nbvars, cons, obj)
            check(parvel, tally, path, "instance %d" % idx, nbvars, want)
    tally.finish()


if __name__ == "__main__":
    main()
