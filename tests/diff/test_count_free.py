"""Counts of problems with many free variables, against exact arithmetic.

Each problem is a small constrained part, counted by brute force or known
in closed form, among up to ten million variables that no constraint
names: declared by the header beyond the largest one used, spread between
the used ones, or named only by an OPB constraint. The count is the part's
count times 2^k for the k free variables, and runs to hundreds of thousands
or millions of digits; Python's decimal module, exact at the precision set
here, gives the expected text (CPython's own int-to-text conversion is
quadratic). Also many small independent components, whose counts multiply
into one long product. The runs are bounded generously and timed nowhere:
a quadratic conversion or product shows as a run past the bound (ten
million free variables took 74 s and 3 GB that way; they take half a
second now).
"""

import decimal
import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))

import pvtest  # noqa: E402

SEED = 9191
ctx = decimal.Context(prec=4_000_000, Emax=decimal.MAX_EMAX, traps=[decimal.Inexact, decimal.Overflow])


def exact(*factors):
    """The decimal text of the product of (base, exponent) pairs."""
    r = decimal.Decimal(1)
    for base, exp in factors:
        r = ctx.multiply(r, ctx.power(decimal.Decimal(base), exp))
    return str(r)


def spread(rng, used, nbvars):
    """Distinct variables for 1..used, spread over 1..nbvars, sorted."""
    return sorted(rng.sample(range(1, nbvars + 1), used))


def main():
    parvel = pvtest.parvel_from_argv()
    rng = random.Random(SEED)
    tally = pvtest.Tally()
    cases = []  # (name, file name, text, expected count)

    # Only declared variables: 2^n.
    for n in (0, 1, 130, 10_000_000):
        cases.append(("p cnf %d 0" % n, "free.cnf", "p cnf %d 0\n" % n, exact((2, n))))

    # A random part over 14 variables, spread over a million (the largest
    # near the top), plus 1000 declared beyond it.
    part = pvtest.random_cnf(rng, 14, 40, k=3)
    c = pvtest.brute_force_count(14, part)
    names = spread(rng, 14, 1_000_000)
    clauses = [[names[abs(lit) - 1] * (1 if lit > 0 else -1) for lit in cl] for cl in part]
    cases.append(("14-variable part among 10^6 + 1000", "part.cnf", pvtest.dimacs_text(1_001_000, clauses),
                  exact((c, 1), (2, 1_001_000 - 14))))

    # An unsatisfiable part among many free variables counts 0.
    cases.append(("unsatisfiable part among 2*10^6", "unsat.cnf",
                  pvtest.dimacs_text(2_000_000, [[5, 1_999_999], [-5, 1_999_999], [5, -1_999_999], [-5, -1_999_999]]),
                  "0"))

    # 200000 disjoint binary clauses (3 models each) among 500000 variables.
    pairs = [[2 * i + 1, 2 * i + 2] for i in range(200_000)]
    cases.append(("200000 binary components", "pairs.cnf", pvtest.dimacs_text(500_000, pairs),
                  exact((3, 200_000), (2, 100_000))))

    # 20000 chains of 8 variables (x_j or x_j+1 along each: 55 models),
    # each too large for the counter's truth tables and so searched.
    chains = [[8 * i + j + 1, 8 * i + j + 2] for i in range(20_000) for j in range(7)]
    cases.append(("20000 chain components", "chains.cnf", pvtest.dimacs_text(160_000, chains),
                  exact((55, 20_000))))

    # OPB: the variables are those named; x1 + x1000000 >= 1 leaves the
    # others of 1..10^6 unnamed, and so free.
    cases.append(("opb over x1 and x1000000", "wide.opb", "+1 x1 +1 x1000000 >= 1 ;\n",
                  exact((3, 1), (2, 1_000_000 - 2))))

    with tempfile.TemporaryDirectory() as tmp:
        for name, file_name, text, want in cases:
            path = os.path.join(tmp, file_name)
            with open(path, "w") as f:
                f.write(text)
            try:
                out, err, code = pvtest.run(parvel, ["-count", path], timeout=60)
            except Exception as e:  # a timeout: the run took past the bound
                tally.check(False, "%s: %s" % (name, type(e).__name__))
                continue
            lines = out.splitlines()
            ok = code == 0 and not err and lines == ["c solving " + path, want]
            got = lines[-1] if lines else ""
            tally.check(ok, "%s: want %d digits %s..%s, got %d digits %s..%s, exit %d %r" % (
                name, len(want), want[:12], want[-12:], len(got), got[:12], got[-12:], code, err[:200]))
    tally.finish()


if __name__ == "__main__":
    main()
