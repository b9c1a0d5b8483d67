"""Helpers for testing MUS extraction: a SAT oracle, the MUS checks, and
random unsatisfiable clause sets.

The oracle is an installed peer solver when there is one (picosat, minisat
or cadical), otherwise a small DPLL written here, so that the checks never
depend on parvel's own engine and never quietly disappear.
"""

import os
import shutil
import subprocess
import tempfile

import pvtest


PEER_NAMES = ("picosat", "minisat", "cadical")


def _peer():
    for name in PEER_NAMES:
        path = shutil.which(name)
        if path:
            return name, path
    return None, None


PEER_NAME, PEER_PATH = _peer()


def _dpll(nbvars, clauses):
    """True when satisfiable: DPLL with unit propagation, for small sets."""
    clauses = [list(dict.fromkeys(c)) for c in clauses]
    if any(not c for c in clauses):
        return False
    occurs = {}
    for i, c in enumerate(clauses):
        for lit in c:
            occurs.setdefault(-lit, []).append(i)
    value = {}
    trail = []

    def lit_value(lit):
        v = value.get(abs(lit))
        return None if v is None else (v if lit > 0 else not v)

    def assign(lit):
        value[abs(lit)] = lit > 0
        trail.append(abs(lit))

    def propagate(todo):
        while todo:
            lit = todo.pop()
            for i in occurs.get(lit, ()):
                unassigned = None
                count = 0
                sat = False
                for l in clauses[i]:
                    v = lit_value(l)
                    if v is True:
                        sat = True
                        break
                    if v is None:
                        count += 1
                        unassigned = l
                if sat:
                    continue
                if count == 0:
                    return False
                if count == 1:
                    assign(unassigned)
                    todo.append(unassigned)
        return True

    def undo(mark):
        while len(trail) > mark:
            del value[trail.pop()]

    initial = []
    for c in clauses:
        if len(c) == 1:
            v = lit_value(c[0])
            if v is False:
                return False
            if v is None:
                assign(c[0])
                initial.append(c[0])
    if not propagate(initial):
        return False
    variables = sorted({abs(l) for c in clauses for l in c})

    def search():
        var = next((v for v in variables if v not in value), None)
        if var is None:
            return True
        for lit in (var, -var):
            mark = len(trail)
            assign(lit)
            if propagate([lit]) and search():
                return True
            undo(mark)
        return False

    return search()


def satisfiable(nbvars, clauses):
    """True when the clause set is satisfiable (empty clauses allowed)."""
    if any(len(c) == 0 for c in clauses):
        return False
    if PEER_PATH is None:
        return _dpll(nbvars, clauses)
    used = max([abs(l) for c in clauses for l in c], default=0)
    with tempfile.NamedTemporaryFile("w", suffix=".cnf", delete=False) as f:
        f.write(pvtest.dimacs_text(max(nbvars, used, 1), clauses))
        path = f.name
    try:
        p = subprocess.run([PEER_PATH, path], capture_output=True, timeout=120)
    finally:
        os.unlink(path)
    if p.returncode == 10:
        return True
    if p.returncode == 20:
        return False
    raise RuntimeError(f"{PEER_NAME} answered {p.returncode}: {p.stdout[-200:]!r}")


def parse_mus_output(text):
    """(nbvars, nbclauses, clauses) of parvel's MUS text, or None when the
    text is not exactly a header and that many "lits 0" lines."""
    lines = text.split("\n")
    if len(lines) < 2 or lines[-1] != "":
        return None
    head = lines[0].split(" ")
    if len(head) != 4 or head[:2] != ["p", "cnf"]:
        return None
    nbvars, nbclauses = int(head[2]), int(head[3])
    body = lines[1:-1]
    if len(body) != nbclauses:
        return None
    clauses = []
    for line in body:
        items = line.split(" ")
        if items[-1] != "0" or "0" in items[:-1]:
            return None
        clauses.append([int(x) for x in items[:-1]])
    return nbvars, nbclauses, clauses


def ordered_positions(subset, clauses):
    """Positions in `clauses` of the clauses of `subset`, matched in order,
    or None when `subset` is not a subsequence of `clauses`."""
    out, at = [], 0
    for c in subset:
        while at < len(clauses) and clauses[at] != c:
            at += 1
        if at == len(clauses):
            return None
        out.append(at)
        at += 1
    return out


def mus_problems(nbvars, clauses, subset, sample=None, rng=None):
    """What is wrong with `subset` as a MUS of `clauses` (a list of texts,
    empty when nothing): it must be an ordered subset, unsatisfiable, and
    satisfiable without any one clause (only `sample` of them checked when
    given)."""
    if ordered_positions(subset, clauses) is None:
        return ["not a subset of the input in input order"]
    if satisfiable(nbvars, subset):
        return ["the subset is satisfiable"]
    drops = list(range(len(subset)))
    if sample is not None and len(drops) > sample:
        drops = sorted(rng.sample(drops, sample))
    wrong = []
    for i in drops:
        if not satisfiable(nbvars, subset[:i] + subset[i + 1:]):
            wrong.append(f"clause {i + 1} of the subset is not needed")
    return wrong


def random_unsat_candidate(rng, nbvars):
    """A random clause set near or past the 3-SAT threshold, with now and
    then unit, binary and long clauses, repeated literals and repeats."""
    ratio = rng.uniform(4.3, 7.0)
    nbclauses = max(1, int(ratio * nbvars))
    clauses = pvtest.random_cnf(rng, nbvars, nbclauses, k=(2, 3, 3, 3, 3, 4))
    if rng.random() < 0.3:
        for _ in range(rng.randint(1, 3)):
            v = rng.randint(1, nbvars)
            clauses.insert(rng.randrange(len(clauses) + 1), [v if rng.random() < 0.5 else -v])
    if rng.random() < 0.2:
        c = rng.choice(clauses)
        c.append(c[0])
    if rng.random() < 0.1:
        clauses.insert(rng.randrange(len(clauses) + 1), list(rng.choice(clauses)))
    return clauses
