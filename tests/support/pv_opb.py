"""Helpers for the pseudo-boolean tests: random OPB instances, their text in
the varied spellings the reader accepts, and brute-force oracles.

A constraint is (terms, op, bound) with terms a list of (weight, lit), lit a
non-zero DIMACS integer, op ">=" or "="; an objective is a list of terms or
None. Models are {var: bool}.
"""

import itertools
import os


def lit_true(lit, model):
    return model.get(abs(lit), False) == (lit > 0)


def lhs(terms, model):
    return sum(w for w, l in terms if lit_true(l, model))


def constraint_holds(c, model):
    terms, op, bound = c
    s = lhs(terms, model)
    return s >= bound if op == ">=" else s == bound


def objective_value(obj, model):
    return lhs(obj, model) if obj is not None else 0


def all_models(nbvars):
    for bits in itertools.product([False, True], repeat=nbvars):
        yield {i + 1: b for i, b in enumerate(bits)}


def brute_force(nbvars, constraints, obj):
    """(number of models, optimum or None when unsatisfiable)."""
    count, best = 0, None
    for m in all_models(nbvars):
        if all(constraint_holds(c, m) for c in constraints):
            count += 1
            v = objective_value(obj, m)
            if best is None or v < best:
                best = v
    return count, best


def random_terms(rng, nbvars, size, wmin, wmax, allow_zero=True):
    vs = rng.sample(range(1, nbvars + 1), min(size, nbvars))
    terms = []
    for v in vs:
        w = rng.randint(wmin, wmax)
        if w == 0 and not allow_zero:
            w = 1
        terms.append((w, v if rng.random() < 0.7 else -v))
    return terms


def random_instance(rng, nbvars, nbcons, with_objective=True):
    """Random constraints over 1..nbvars with mixed-sign weights, ">=" and
    "=", and (optionally) a mixed-sign objective."""
    cons = []
    for _ in range(nbcons):
        terms = random_terms(rng, nbvars, rng.randint(1, min(6, nbvars)), -5, 7)
        total_pos = sum(w for w, _ in terms if w > 0)
        total_neg = sum(w for w, _ in terms if w < 0)
        if rng.random() < 0.25:
            # equalities with a reachable right-hand side more often than not
            m = {v: rng.random() < 0.5 for v in range(1, nbvars + 1)}
            bound = lhs(terms, m) if rng.random() < 0.8 else rng.randint(total_neg, total_pos)
            cons.append((terms, "=", bound))
        else:
            cons.append((terms, ">=", rng.randint(total_neg, total_pos)))
    obj = None
    if with_objective:
        obj = random_terms(rng, nbvars, rng.randint(0, nbvars), -9, 9)
    return cons, obj


def term_text(rng, w, lit):
    var = ("~x%d" % -lit) if lit < 0 else ("x%d" % lit)
    if w == 1 and rng.random() < 0.2:
        return var
    sign = "+" if w >= 0 and rng.random() < 0.7 else ""
    return "%s%d %s" % (sign, w, var)


def opb_text(rng, nbvars, constraints, obj, crlf=False):
    """OPB text for the instance, spelled in the reader's accepted variants.
    A variable that no term names would shrink NbVars, so the last variable
    is pinned by a term that always holds."""
    eol = "\r\n" if crlf else "\n"
    lines = ["* #variable= %d #constraint= %d" % (nbvars, len(constraints))]
    if obj is not None:
        lines.append("min: " + " ".join(term_text(rng, w, l) for w, l in obj) + " ;")
    for terms, op, bound in constraints:
        body = " ".join(term_text(rng, w, l) for w, l in terms)
        semi = ";" if rng.random() < 0.3 else " ;"
        lines.append("%s %s %d%s" % (body, op, bound, semi))
        if rng.random() < 0.1:
            lines.append("* a comment")
        if rng.random() < 0.05:
            lines.append("")
    lines.append("+1 x%d -1 x%d >= -1 ;" % (nbvars, nbvars))
    return eol.join(lines) + eol


# ---------------------------------------------------------------- peers

SAT4J_JARS = ("/usr/share/java/org.ow2.sat4j.core-2.3.5.jar", "/usr/share/java/org.ow2.sat4j.pb-2.3.5.jar")


def peer_commands():
    """{name: argv prefix} of the PB peers installed: clasp, minisat+, Sat4j."""
    import shutil
    out = {}
    if shutil.which("clasp"):
        out["clasp"] = ["clasp", "--quiet=1,0"]
    if shutil.which("minisat+"):
        out["minisat+"] = ["minisat+"]
    if shutil.which("java") and all(os.path.exists(j) for j in SAT4J_JARS):
        out["sat4j"] = ["java", "-cp", ":".join(SAT4J_JARS), "org.sat4j.pb.LanceurPseudo2007"]
    return out


def peer_answer(argv, path, timeout=120):
    """('OPT', value) | ('SAT', None) | ('UNSAT', None) | ('UNKNOWN', None)
    from a peer's competition-style output."""
    import re
    import subprocess
    try:
        p = subprocess.run(argv + [path], capture_output=True, timeout=timeout, stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return ("UNKNOWN", None)
    text = re.sub(r"\x1b\[[0-9;]*m", "", p.stdout.decode("utf-8", "replace"))
    status, value = None, None
    for line in text.splitlines():
        if line.startswith("s "):
            status = line[2:].strip()
        elif line.startswith("o "):
            value = int(line[2:].split()[0])
        elif "Optimal solution:" in line:
            value = int(line.split("Optimal solution:")[1].split()[0])
    if status == "OPTIMUM FOUND":
        return ("OPT", value)
    if status == "SATISFIABLE":
        return ("SAT", None)
    if status == "UNSATISFIABLE":
        return ("UNSAT", None)
    return ("UNKNOWN", None)
