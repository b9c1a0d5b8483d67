"""Counts beyond brute force: -count against clasp -n 0, and metamorphic
relations that any correct count satisfies.

Peers. Random CNF of 24 to 34 variables (clause ratios 1.5 to 4)
and OPB instances of cardinality and weighted ">=" constraints are counted
by parvel -count and by clasp -n 0. clasp is not trusted alone: on a
disagreement, an instance small enough for truth tables (up to 22
variables) is decided by them, and a larger one fails with both counts
shown. OPB with "=" is left out of this part (clasp miscounts some); those
are compared with truth tables instead.

Relations, on formulas of 45 to 70 variables, whose counts nothing
else here can check:
  count(F) = count(F & x) + count(F & ~x)  for a variable x of F;
  one fresh unconstrained variable doubles the count;
  renaming variables (and flipping their signs), reordering the clauses and
  repeating one leave the count unchanged;
  F and G over disjoint variables count count(F) * count(G) together.
Fixed seeds; every parvel run is bounded in time.
"""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import pvtest  # noqa: E402
import pv_count  # noqa: E402

SEED = 16016


def parvel_count(parvel, path):
    out, err, code = pvtest.run(parvel, ["-count", path], timeout=120)
    lines = out.splitlines()
    if code != 0 or err or len(lines) != 2 or not lines[1].isdigit():
        raise AssertionError("%s: bad -count answer %r %r exit %d" % (path, out[-300:], err, code))
    return int(lines[1])


def clasp_count(path):
    try:
        p = subprocess.run(["clasp", "-n", "0", "-q", path], capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        return None
    m = re.search(r"^c Models\s*:\s*(\d+)(\+?)", p.stdout.decode(), re.M)
    return int(m.group(1)) if m and not m.group(2) else None


def write(tmp, name, text):
    path = os.path.join(tmp, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def peer_part(parvel, tally, tmp, rng):
    have_clasp = tally.need_peer(shutil.which("clasp"), "counts of 24 to 34 variables", ["clasp"])
    for idx in range(30):
        # Sizes where clasp enumerates within a second or so.
        n = rng.randint(24, 34)
        ratio = rng.choice([2.0, 2.5, 3.0, 4.0]) if n > 28 else rng.choice([1.5, 2.0, 3.0])
        clauses = pvtest.random_cnf(rng, n, int(n * ratio), k=[2, 3, 3, 3, 4])
        # Every variable named, so that clasp counts over all of them.
        named = {abs(l) for c in clauses for l in c}
        clauses += [[v, -v] for v in range(1, n + 1) if v not in named]
        path = write(tmp, "p%d.cnf" % idx, pvtest.dimacs_text(n, clauses))
        got = parvel_count(parvel, path)
        if have_clasp:
            want = clasp_count(path)
            if want is not None and want != got and n <= 22:
                want = pv_count.count_cnf(n, clauses)
            tally.check(want is None or want == got, "%s: parvel %d, clasp %s" % (path, got, want))
    for idx in range(24):
        n = rng.randint(12, 30)
        cons = [pv_count.random_pb(rng, n, (2, 8), 9, card=0.4, eq=0.3 if n <= 20 else 0, most=(2, 3))
                for _ in range(rng.randint(n // 3, n))]
        path = write(tmp, "q%d.opb" % idx, pv_count.opb_named(n, cons))
        got = parvel_count(parvel, path)
        if any(op == "=" for _, op, _ in cons):
            want = pv_count.count_pb(n, cons)
        elif have_clasp:
            want = clasp_count(path)
            if want is not None and want != got and n <= 22:
                want = pv_count.count_pb(n, cons)
        else:
            want = None
        tally.check(want is None or want == got, "%s: parvel %d, reference %s" % (path, got, want))


def relation_part(parvel, tally, tmp, rng):
    for idx in range(12):
        n = rng.randint(45, 70)
        ratio = rng.choice([1.5, 2.5, 3.0, 3.5, 4.0])
        clauses = pvtest.random_cnf(rng, n, int(n * ratio), k=3)
        name = "r%d" % idx

        def count(cl, nv, suffix):
            return parvel_count(parvel, write(tmp, "%s_%s.cnf" % (name, suffix), pvtest.dimacs_text(nv, cl)))

        c = count(clauses, n, "f")
        x = rng.choice([abs(l) for cl in clauses for l in cl])
        pos, neg = count(clauses + [[x]], n, "x"), count(clauses + [[-x]], n, "nx")
        tally.check(pos + neg == c, "%s: count %d but %d with x%d and %d without" % (name, c, pos, x, neg))
        tally.check(count(clauses, n + 1, "fresh") == 2 * c, "%s: a fresh variable does not double" % name)
        perm = list(range(1, n + 1))
        rng.shuffle(perm)
        flip = [rng.random() < 0.5 for _ in range(n)]
        renamed = [[(perm[abs(l) - 1] if l > 0 else -perm[abs(l) - 1]) * (-1 if flip[abs(l) - 1] else 1)
                    for l in cl] for cl in clauses]
        renamed.append(list(renamed[rng.randrange(len(renamed))]))
        rng.shuffle(renamed)
        tally.check(count(renamed, n, "ren") == c, "%s: renaming or a repeated clause changes the count" % name)
        if idx % 3 == 0:
            m = rng.randint(10, 20)
            other = pvtest.random_cnf(rng, m, 2 * m, k=3)
            g = pv_count.count_cnf(m, other)
            shifted = [[l + n if l > 0 else l - n for l in cl] for cl in other]
            tally.check(count(clauses + shifted, n + m, "prod") == c * g,
                        "%s: the product with an independent formula is not %d * %d" % (name, c, g))


def main():
    parvel = pvtest.parvel_from_argv()
    rng = random.Random(SEED)
    tally = pvtest.Tally()
    with tempfile.TemporaryDirectory() as tmp:
        peer_part(parvel, tally, tmp, rng)
        relation_part(parvel, tally, tmp, rng)
    tally.finish()


if __name__ == "__main__":
    main()
