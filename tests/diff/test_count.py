"""Randomised differential test of model counting against brute force.

Random CNF and OPB problems of up to 14 variables are counted with -count
and with -count -verbose: both must give the brute-force count, and the
verbose run must print the header, one "c N models found" line per model in
order, then the same bare count. Fixed seed, bounded count.
"""

import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import pvtest  # noqa: E402
import pv_opb  # noqa: E402

SEED = 4242
ROUNDS = 150
RULE = "c " + "=" * 86


def header(nbclauses, nbvars):
    return [RULE,
            "c | Number of non-unit clauses : %9d                                             |" % nbclauses,
            "c | Number of variables        : %9d                                             |" % nbvars]


def check(parvel, tally, path, name, nbvars, want):
    try:
        check_runs(parvel, tally, path, name, nbvars, want)
    except subprocess.TimeoutExpired:
        tally.check(False, "%s: no answer within 60 s" % name)


def check_runs(parvel, tally, path, name, nbvars, want):
    out, err, code = pvtest.run(parvel, ["-count", path], timeout=60)
    lines = out.splitlines()
    tally.check(code == 0 and not err and lines == ["c solving " + path, str(want)],
                "%s: -count wants %d, got %r %r exit %d" % (name, want, out, err, code))
    out, err, code = pvtest.run(parvel, ["-count", "-verbose", path], timeout=60)
    lines = out.splitlines()
    # The clause count in the header is that of the simplified problem,
    # which the test does not recompute: only its frame is checked.
    ok = code == 0 and not err and len(lines) >= 5 and lines[0] == "c solving " + path
    ok = ok and lines[1] == RULE and lines[3] == header(0, nbvars)[2]
    ok = ok and re.fullmatch(r"c \| Number of non-unit clauses : +\d+ {45}\|", lines[2]) is not None
    ok = ok and lines[4:] == ["c %d models found" % i for i in range(1, want + 1)] + [str(want)]
    tally.check(ok, "%s: -count -verbose wants %d, got %r" % (name, want, out[-500:]))


def main():
    parvel = pvtest.parvel_from_argv()
    rng = random.Random(SEED)
    tally = pvtest.Tally()
    with tempfile.TemporaryDirectory() as tmp:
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
