"""Instances of the benchmark suites and the checks of every answer.

An `Instance` is a file on disk, its format and what is known of its answer
(from a generator or a manifest). The readers here are written for checking:
plain and tolerant of the spellings the shared files use, never fast.

Checks (`check_cnf`, `check_opb`, `check_wcnf`) take every solver's answer
on one instance and give each solver a verdict: solved (and verified),
unsolved, or wrong with the reason. A printed model is checked against the
input; an optimum claimed must cost what its model costs and no verified
model of any solver may cost less; UNSAT claims must agree with the known
answer and with every verified model.
"""

import csv
import os
import re
import sys
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
# The tests' readers and checks (tests/support) serve the benchmark too.
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import pvtest  # noqa: E402


class MissingSet(Exception):
    """An instance set a suite needs is not where it should be."""


@dataclass
class Instance:
    name: str
    path: str
    fmt: str                       # cnf, opb, wcnf, mus, count, bf
    expected: object = None        # 'SAT', 'UNSAT', ('OPT', n), a count, None when unknown
    peer_path: str | None = None   # the file peers read when it differs
    data: dict = field(default_factory=dict)


def read_manifest(folder, suffixes):
    """[(file, row)] of a shared folder's MANIFEST.tsv; a missing manifest or
    a listed file that is not there is a MissingSet."""
    manifest = os.path.join(folder, "MANIFEST.tsv")
    if not os.path.exists(manifest):
        raise MissingSet("no MANIFEST.tsv in %s" % folder)
    with open(manifest, newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    out = []
    for row in rows:
        name = row["file"]
        if not name.endswith(suffixes):
            continue
        if not os.path.exists(os.path.join(folder, name)):
            raise MissingSet("%s lists %s, which is not there" % (manifest, name))
        out.append((name, row))
    if not out:
        raise MissingSet("%s lists no %s files" % (manifest, "/".join(suffixes)))
    return out


def manifest_answer(row):
    """'SAT', 'UNSAT', ('OPT', n) or None from a manifest row's verified_here."""
    v = (row.get("verified_here") or "").strip()
    if v in ("SAT", "UNSAT"):
        return v
    m = re.match(r"OPT (-?\d+)$", v)
    return ("OPT", int(m.group(1))) if m else None


def cut_trailer(src, dst):
    """Copies a DIMACS file without its SATLIB "%" trailer, which the
    readers refuse; returns whether there was one."""
    with open(src, errors="replace") as f:
        text = f.read()
    m = re.search(r"^%", text, re.M)
    if not m:
        return False
    with open(dst, "w") as f:
        f.write(text[:m.start()])
    return True


# ---------------------------------------------------------------- readers

def read_cnf(path):
    """(nbvars, clauses) of a DIMACS file."""
    with open(path, errors="replace") as f:
        return pvtest.parse_dimacs(f.read())


def read_opb(path):
    """(nbvars, constraints, objective) of a linear OPB file; a constraint is
    (terms, op, bound) with op '>=' or '=' and terms [(weight, lit)], lit a
    signed variable number; the objective is terms or None."""
    with open(path, errors="replace") as f:
        text = "\n".join(l for l in f.read().splitlines() if not l.lstrip().startswith("*"))
    constraints, objective, nbvars = [], None, 0
    for stmt in text.split(";"):
        toks = stmt.split()
        if not toks:
            continue
        is_obj = toks[0] in ("min:", "min")
        if is_obj:
            toks = toks[1:]
        elif toks[0].startswith("min:"):
            is_obj, toks[0] = True, toks[0][4:]
        terms, op, bound, coef, i = [], None, None, None, 0
        while i < len(toks):
            t = toks[i]
            if t in (">=", "<=", "="):
                op, bound = t, int(toks[i + 1])
                break
            if re.fullmatch(r"[+-]?\d+", t):
                coef = int(t)
            else:
                neg = t.startswith("~")
                v = int(t.lstrip("~")[1:])
                nbvars = max(nbvars, v)
                terms.append((1 if coef is None else coef, -v if neg else v))
                coef = None
            i += 1
        if is_obj:
            objective = terms
        elif op == "<=":
            constraints.append(([(-w, l) for w, l in terms], ">=", -bound))
        elif op is not None:
            constraints.append((terms, op, bound))
    return nbvars, constraints, objective


def read_wcnf(path):
    """(nbvars or None when there is no header, hard clauses, [(weight,
    clause)]), read as parvel reads it: weight >= top (top given and not 0)
    is hard."""
    hard, soft, top, nbvars = [], [], 0, None
    with open(path, "rb") as f:
        for raw in f:
            line = raw.decode("utf-8", "replace").strip()
            if not line or line[0] == "c":
                continue
            fields = line.split()
            if line[0] == "p":
                nbvars = int(fields[2])
                if len(fields) == 5:
                    top = int(fields[4])
                hard, soft = [], []
                continue
            if fields[0] == "h":
                hard.append([int(x) for x in fields[1:-1]])
                continue
            w = int(fields[0])
            lits = [int(x) for x in fields[1:-1]]
            if top != 0 and w >= top:
                hard.append(lits)
            else:
                soft.append((w, lits))
    return nbvars, hard, soft


def old_format_text(nbvars, hard, soft):
    """The classic "p wcnf V C TOP" layout, top = sum of soft weights + 1."""
    used = max([abs(x) for c in hard + [c for _, c in soft] for x in c], default=0)
    top = sum(w for w, _ in soft) + 1
    lines = ["p wcnf %d %d %d" % (max(used, nbvars or 0, 1), len(hard) + len(soft), top)]
    lines += ["%d %s0" % (top, "".join("%d " % x for x in c)) for c in hard]
    lines += ["%d %s0" % (w, "".join("%d " % x for x in c)) for w, c in soft]
    return "\n".join(lines) + "\n"


def cnf_text(nbvars, clauses):
    return "p cnf %d %d\n" % (nbvars, len(clauses)) + "".join(" ".join(map(str, c)) + " 0\n" for c in clauses)


def model_of(items):
    """{var: bool} from v items, whether written 3 -4 0 or x3 -x4."""
    model = {}
    for it in items:
        neg = it.startswith("-")
        name = it.lstrip("-").lstrip("x")
        if not name.isdigit() or name == "0":
            continue
        model[int(name)] = not neg
    return model


def lit_true(lit, model):
    return model.get(abs(lit)) == (lit > 0)


def clause_true(clause, model):
    return any(model.get(abs(l)) == (l > 0) for l in clause)


def first_false(clauses, model):
    for i, c in enumerate(clauses):
        if not clause_true(c, model):
            return i
    return None


def pb_holds(c, model):
    terms, op, bound = c
    s = sum(w for w, l in terms if lit_true(l, model))
    return s >= bound if op == ">=" else s == bound


def pb_value(terms, model):
    return sum(w for w, l in terms if lit_true(l, model))


# ---------------------------------------------------------------- checks
#
# A verdict is ('ok', None), ('unsolved', None) or ('wrong', reason).

def _truth_of(expected):
    if expected is None:
        return None
    return "UNSAT" if expected == "UNSAT" else "SAT"


def check_cnf(inst, answers, cache):
    """answers: {solver: Answer}."""
    nbvars, clauses = cache(inst.path, read_cnf)
    verdicts, verified = {}, False
    for s, a in answers.items():
        if a.status == "SAT":
            bad = first_false(clauses, model_of(a.model)) if a.has_model else -1
            if bad is not None:
                verdicts[s] = ("wrong", "model falsifies clause %d" % (bad + 1) if bad >= 0 else "no model printed")
            else:
                verified = True
    truth = "SAT" if verified else _truth_of(inst.expected)
    claims = {a.status for s, a in answers.items() if a.status in ("SAT", "UNSAT") and s not in verdicts}
    for s, a in answers.items():
        if s in verdicts:
            continue
        if a.status not in ("SAT", "UNSAT"):
            verdicts[s] = ("unsolved", None)
        elif truth and a.status != truth:
            verdicts[s] = ("wrong", "says %s, the answer is %s" % (a.status, truth))
        elif not truth and len(claims) > 1:
            verdicts[s] = ("wrong", "solvers disagree: %s" % {k: v.status for k, v in answers.items()})
        else:
            verdicts[s] = ("ok", None)
    return verdicts


def _optimum_checks(inst, answers, feasible, cost, has_objective, clasp_done):
    """Shared by PB and MaxSAT: `feasible(model)` gives None or why not,
    `cost(model)` the objective value."""
    verdicts, values, found = {}, {}, False
    for s, a in answers.items():
        status = a.status
        if status == "SAT" and has_objective and s in clasp_done:
            # clasp prints SATISFIABLE when its own simplification leaves
            # nothing to minimise; the run exhausted the search, so the
            # model's cost is the optimum.
            status = "OPT"
        a.extra["status"] = status
        if status in ("SAT", "OPT"):
            model = model_of(a.model)
            if not a.has_model:
                verdicts[s] = ("wrong", "claims %s but prints no model" % status)
                continue
            why = feasible(model)
            if why:
                verdicts[s] = ("wrong", "model " + why)
                continue
            found = True
            if has_objective:
                values[s] = cost(model)
                if status == "OPT" and a.value is not None and a.value != values[s]:
                    verdicts[s] = ("wrong", "model costs %d, last o is %d" % (values[s], a.value))
    best = min(values.values(), default=None)
    exp = inst.expected
    if isinstance(exp, tuple) and (best is None or exp[1] < best):
        best = exp[1]
    truth = "SAT" if found else _truth_of(exp)
    for s, a in answers.items():
        if s in verdicts:
            continue
        status = a.extra["status"]
        if status == "UNSAT":
            if truth == "SAT":
                verdicts[s] = ("wrong", "says UNSAT, the instance is satisfiable")
            else:
                verdicts[s] = ("ok", None)
        elif status == "OPT" and has_objective:
            if values[s] != best:
                verdicts[s] = ("wrong", "claims optimum %d, a model of cost %d exists" % (values[s], best))
            else:
                a.value = values[s]
                verdicts[s] = ("ok", None)
        elif status in ("SAT", "OPT") and not has_objective:
            verdicts[s] = ("wrong", "says SAT, the answer is UNSAT") if truth == "UNSAT" else ("ok", None)
        else:
            verdicts[s] = ("unsolved", None)
    return verdicts


def check_opb(inst, answers, cache, runs):
    nbvars, constraints, objective = cache(inst.path, read_opb)

    def feasible(model):
        for i, c in enumerate(constraints):
            if not pb_holds(c, model):
                return "breaks constraint %d" % (i + 1)
        return None

    done = {s for s in answers if s == "clasp" and runs[s].status == 30}
    return _optimum_checks(inst, answers, feasible, lambda m: pb_value(objective, m),
                           objective is not None, done)


def check_wcnf(inst, answers, cache, runs):
    _, hard, soft = cache(inst.path, read_wcnf)

    def feasible(model):
        bad = first_false(hard, model)
        return None if bad is None else "breaks hard clause %d" % (bad + 1)

    done = {s for s in answers if s == "clasp" and runs[s].status == 30}
    return _optimum_checks(inst, answers, feasible,
                           lambda m: sum(w for w, c in soft if not clause_true(c, m)), True, done)
