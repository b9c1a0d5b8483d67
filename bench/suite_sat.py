"""SAT suites: generated CNF families and the shared CNF folders.

sat-quick and sat-medium are drawn from fixed seeds: random k-SAT near the
threshold, pigeon-hole, random graph colouring and parity chains. The
pigeon-hole and parity instances have a known answer; the others are
decided by agreement and checked models. shared-cnf reads the shared
folders sat-small, unsat-small and medium with the answers of their
MANIFEST.tsv; a file with a SATLIB "%" trailer is given to every solver as a
copy cut at the trailer.
"""

import os
import random
import tempfile

from instances import Instance, MissingSet, check_cnf, cnf_text, cut_trailer, manifest_answer, read_manifest
import pvtest  # noqa: E402  (tests/support, which instances puts on the path)


def random_ksat(rng, n, ratio, k=3):
    return n, pvtest.random_cnf(rng, n, int(n * ratio), k)


def colouring(rng, n, edges, colours):
    """k-colouring of a random graph: one colour per vertex, ends differ."""
    var = lambda v, c: v * colours + c + 1  # noqa: E731
    cs = [[var(v, c) for c in range(colours)] for v in range(n)]
    for v in range(n):
        cs += pvtest.at_most_one([var(v, c) for c in range(colours)])
    seen = set()
    while len(seen) < edges:
        a, b = rng.sample(range(n), 2)
        e = (min(a, b), max(a, b))
        if e in seen:
            continue
        seen.add(e)
        for c in range(colours):
            cs.append([-var(a, c), -var(b, c)])
    return n * colours, cs


def parity(rng, n, sat):
    """x1 ^ ... ^ xn = 1 written twice, over two shuffled variable orders
    with Tseitin auxiliaries; contradictory when not `sat`."""
    clauses, nxt = [], [n]

    def xor_chain(order, rhs):
        acc = order[0]
        for x in order[1:]:
            nxt[0] += 1
            t = nxt[0]  # t = acc ^ x
            clauses.extend([[-t, acc, x], [-t, -acc, -x], [t, -acc, x], [t, acc, -x]])
            acc = t
        clauses.append([acc] if rhs else [-acc])

    order = list(range(1, n + 1))
    xor_chain(order[:], 1)
    rng.shuffle(order)
    xor_chain(order, 1 if sat else 0)
    return nxt[0], clauses


# (family, parameters, seeds): one instance per seed. Colouring takes the
# number of vertices and the average degree (near 4.7 for three colours and
# 13-14 for five, where random graphs stop being colourable).
QUICK = [
    ("3sat", (150, 4.26), 2), ("3sat", (175, 4.26), 2), ("3sat", (200, 4.26), 3), ("3sat", (225, 4.26), 3), ("3sat", (250, 4.26), 2),
    ("4sat", (70, 9.9), 2), ("4sat", (75, 9.9), 2), ("4sat", (80, 9.9), 2),
    ("5sat", (40, 21.1), 2), ("5sat", (45, 21.1), 2), ("5sat", (50, 21.1), 2),
    ("php", (7,), 1), ("php", (8,), 1),
    ("3col", (300, 4.7), 2), ("3col", (350, 4.7), 2), ("3col", (400, 4.6), 2),
    ("5col", (70, 13.0), 2), ("5col", (80, 13.6), 2),
    ("parity", (25, False), 1), ("parity", (30, False), 1), ("parity", (32, False), 1),
    ("parity", (100, True), 1),
]
MEDIUM = [
    ("3sat", (275, 4.26), 3), ("3sat", (290, 4.26), 2), ("3sat", (300, 4.26), 3),
    ("4sat", (90, 9.9), 2), ("4sat", (95, 9.9), 1), ("4sat", (100, 9.9), 2),
    ("5sat", (55, 21.1), 2), ("5sat", (60, 21.1), 1), ("5sat", (65, 21.1), 2),
    ("php", (9,), 1), ("php", (10,), 1),
    ("3col", (450, 4.6), 1), ("3col", (500, 4.6), 2),
    ("5col", (90, 13.6), 2), ("5col", (100, 14.2), 2),
    ("parity", (35, False), 1), ("parity", (37, False), 1), ("parity", (500, True), 1),
]


def _make(rng, family, params):
    """(name, (nbvars, clauses), known answer)."""
    if family.endswith("sat"):
        k = int(family[0])
        n, ratio = params
        return "%s-%d" % (family, n), random_ksat(rng, n, ratio, k), None
    if family == "php":
        h = params[0]
        return "php-%d-%d" % (h + 1, h), pvtest.pigeon_hole(h + 1, h), "UNSAT"
    if family.endswith("col"):
        k, (n, degree) = int(family[0]), params
        return "%s-%d" % (family, n), colouring(rng, n, int(n * degree / 2), k), None
    n, sat = params
    return "parity-%d-%s" % (n, "sat" if sat else "unsat"), parity(rng, n, sat), "SAT" if sat else "UNSAT"


def generated(table, seed, folder):
    rng = random.Random(seed)
    out = []
    for family, params, seeds in table:
        for s in range(seeds):
            name, (n, clauses), known = _make(rng, family, params)
            name = "%s-%d" % (name, s) if seeds > 1 else name
            path = os.path.join(folder, name + ".cnf")
            with open(path, "w") as f:
                f.write(cnf_text(n, clauses))
            out.append(Instance("gen/" + name, path, "cnf", known))
    return out


SHARED_SETS = ("sat-small", "unsat-small", "medium")


def shared(cnf_root, folder):
    if not os.path.isdir(cnf_root):
        raise MissingSet("no shared CNF folder at %s" % cnf_root)
    out = []
    for d in SHARED_SETS:
        for name, row in read_manifest(os.path.join(cnf_root, d), (".cnf",)):
            path = os.path.join(cnf_root, d, name)
            cut = os.path.join(folder, d + "-" + name)
            if cut_trailer(path, cut):
                path = cut
            out.append(Instance(d + "/" + name, path, "cnf", manifest_answer(row)))
    return out


SUITES = {
    "sat-quick": dict(fmt="cnf", peers=("minisat", "cadical", "clasp"),
                      about="generated CNF, 40 instances that peers decide in well under a second",
                      instances=lambda ctx: generated(QUICK, 20240611, ctx.folder("sat-quick"))),
    "sat-medium": dict(fmt="cnf", peers=("minisat", "cadical", "clasp"),
                       about="generated CNF, 30 instances that take peers seconds",
                       instances=lambda ctx: generated(MEDIUM, 20240612, ctx.folder("sat-medium"))),
    "shared-cnf": dict(fmt="cnf", peers=("minisat", "cadical", "clasp"),
                       about="shared CNF folders sat-small, unsat-small, medium (manifest answers)",
                       instances=lambda ctx: shared(os.path.join(ctx.shared, "cnf"), ctx.folder("shared-cnf"))),
}
CHECK = {"cnf": lambda inst, answers, cache, runs: check_cnf(inst, answers, cache)}


def certificate_problem(parvel, path, limit):
    """None when `parvel -certified` refutes the file with a certificate the
    RUP checker verifies, else what went wrong ("unchecked: ..." when the
    certificate could not be produced or checked in time)."""
    import harness
    r = harness.measured([parvel, "-certified", path], 2 * limit)
    if r.timed_out:
        return "unchecked: -certified run timed out"
    if "s UNSATISFIABLE" not in r.out:
        return "-certified run does not say UNSATISFIABLE"
    checker = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support", "rup_check.py")
    with tempfile.NamedTemporaryFile("w", suffix=".rup", delete=False) as f:
        f.write(r.out)
        cert = f.name
    try:
        c = harness.measured(["/usr/bin/python3", checker, path, cert], 10 * limit)
    finally:
        os.unlink(cert)
    if c.timed_out:
        return "unchecked: RUP check timed out"
    if c.status == 0 and c.out.startswith("VERIFIED"):
        return None
    if c.status == 1 and c.out.startswith("NOT VERIFIED"):
        return "certificate " + c.out.strip()[:200]
    # Anything else says nothing about the certificate.
    return "unchecked: the RUP checker ended with status %s: %s" % (c.status, (c.err.strip() or c.out.strip())[-200:])
