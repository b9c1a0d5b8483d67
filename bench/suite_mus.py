"""MUS suites: `parvel -mus` beside picomus.

mus holds generated unsatisfiable families: pigeon-hole PHP(n+1, n), random
3-SAT past the threshold, random 3-SAT with a small planted core among many
satisfiable clauses, and parity chains. shared-mus is the shared MUS folder
(a SATLIB "%" trailer is cut off first, as the reader refuses it).

Every subset is checked: parvel's is a subset of the input in input order,
picomus's a subset of the input, and both are unsatisfiable (picosat or a
small DPLL decides); with --check-minimal each is also satisfiable without
any one clause, which takes long on big subsets.
"""

import os
import random
from collections import Counter

import pv_mus
import pvtest
from instances import Instance, MissingSet, cnf_text, read_cnf, read_manifest


def php(n):
    """Pigeon-hole: n+1 pigeons, n holes."""
    return pvtest.pigeon_hole(n + 1, n)


def random_unsat(rng, nbvars, ratio):
    while True:
        clauses = pvtest.random_cnf(rng, nbvars, int(ratio * nbvars), k=3)
        if not pv_mus.satisfiable(nbvars, clauses):
            return nbvars, clauses


def planted(rng, nbvars, core_vars, nbclauses):
    """Many clauses satisfied by one hidden assignment, plus a small
    unsatisfiable core on a few variables, shuffled in."""
    hidden = {v: rng.random() < 0.5 for v in range(1, nbvars + 1)}
    clauses = []
    while len(clauses) < nbclauses:
        c = [v if rng.random() < 0.5 else -v for v in rng.sample(range(1, nbvars + 1), 3)]
        if any(hidden[abs(l)] == (l > 0) for l in c):
            clauses.append(c)
    _, core = random_unsat(rng, core_vars, 6.0)
    shift = nbvars
    for c in core:
        clauses.insert(rng.randrange(len(clauses) + 1), [l + shift if l > 0 else l - shift for l in c])
    return nbvars + core_vars, clauses


def parity(n):
    """x1 xor ... xor xn = 1 and = 0 through a chain of auxiliaries."""
    clauses, nxt = [], n + 1

    def xor_chain(value):
        nonlocal nxt
        prev = 1
        for i in range(2, n + 1):
            out = nxt
            nxt += 1
            clauses.extend([[-out, prev, i], [-out, -prev, -i], [out, -prev, i], [out, prev, -i]])
            prev = out
        clauses.append([prev] if value else [-prev])

    xor_chain(True)
    xor_chain(False)
    return nxt - 1, clauses


def generated(folder):
    rng = random.Random(4242)
    made = []
    for n in (5, 6, 7):
        made.append(("php-%d-%d" % (n + 1, n), php(n)))
    for nbvars, ratio in ((60, 6.0), (80, 5.5), (100, 5.0), (120, 5.0)):
        made.append(("rand3-%d-%s" % (nbvars, ratio), random_unsat(rng, nbvars, ratio)))
    for nbvars, nbc in ((500, 2000), (2000, 8000), (5000, 20000)):
        made.append(("planted-%d-%d" % (nbvars, nbc), planted(rng, nbvars, 12, nbc)))
    for n in (10, 20, 40):
        made.append(("parity-%d" % n, parity(n)))
    out = []
    for name, (nbvars, clauses) in made:
        path = os.path.join(folder, name + ".cnf")
        with open(path, "w") as f:
            f.write(cnf_text(nbvars, clauses))
        out.append(Instance("gen/" + name, path, "mus", "UNSAT"))
    return out


def shared(mus_root, folder):
    if not os.path.isdir(mus_root):
        raise MissingSet("no shared MUS folder at %s" % mus_root)
    out = []
    for name, _ in read_manifest(mus_root, (".cnf",)):
        path = os.path.join(mus_root, name)
        with open(path, errors="replace") as f:
            text = f.read()
        cut = text.find("\n%")
        if cut >= 0:
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write(text[:cut + 1])
        out.append(Instance(name, path, "mus", "UNSAT"))
    return out


def check_mus(inst, answers, cache, runs, minimal=False):
    nbvars, clauses = cache(inst.path, read_cnf)
    verdicts = {}
    for s, a in answers.items():
        if a.status != "MUS":
            verdicts[s] = ("unsolved", None)
            continue
        if a.extra.get("in_order"):
            parsed = pv_mus.parse_mus_output(a.extra["text"])
            if parsed is None:
                verdicts[s] = ("wrong", "output is not a header and its clauses")
                continue
            subset = parsed[2]
            if pv_mus.ordered_positions(subset, clauses) is None:
                verdicts[s] = ("wrong", "not a subset of the input in input order")
                continue
        else:
            _, subset = pvtest.parse_dimacs(a.extra["text"])
            have = Counter(tuple(sorted(c)) for c in clauses)
            if any(n > have[c] for c, n in Counter(tuple(sorted(c)) for c in subset).items()):
                verdicts[s] = ("wrong", "not a subset of the input")
                continue
        a.value = len(subset)
        problems = pv_mus.mus_problems(nbvars, clauses, subset) if minimal and a.extra.get("in_order") else (
            ["the subset is satisfiable"] if pv_mus.satisfiable(nbvars, subset) else [])
        verdicts[s] = ("wrong", "; ".join(problems[:3])) if problems else ("ok", None)
    return verdicts


MINIMAL = [False]
SUITES = {
    "mus": dict(fmt="mus", peers=("picomus",), about="generated unsatisfiable CNF: pigeon-hole, random, planted core, parity",
                instances=lambda ctx: generated(ctx.folder("mus"))),
    "shared-mus": dict(fmt="mus", peers=("picomus",), about="shared MUS folder",
                       instances=lambda ctx: shared(os.path.join(ctx.shared, "mus"), ctx.folder("shared-mus"))),
}
CHECK = {"mus": lambda inst, answers, cache, runs: check_mus(inst, answers, cache, runs, MINIMAL[0])}
