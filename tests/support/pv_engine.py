"""Helpers of the search engine's end-to-end checks: running parvel on a
CNF text, checking its answer against the clauses, its certificate with the
independent RUP checker, and asking a peer solver for the answer."""

import os
import shutil
import subprocess
import tempfile

import pvtest
import rup_check


def solve_cnf(parvel, text, args=(), timeout=60):
    """Runs parvel on `text` as a .cnf file; returns (answer, model, stdout)
    with answer "SAT", "UNSAT" or what the s line said, and model the
    {var: bool} of the v line (None unless SAT)."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "x.cnf")
        with open(path, "w") as f:
            f.write(text)
        out, err, code = pvtest.run(parvel, list(args) + ["x.cnf"], cwd=d, timeout=timeout)
    if code != 0:
        return "EXIT %d: %s" % (code, err.strip()), None, out
    parsed = pvtest.parse_output(out)
    s = parsed["s"]
    if s == "SATISFIABLE":
        return "SAT", pvtest.dimacs_model(parsed["v"]), out
    if s == "UNSATISFIABLE":
        return "UNSAT", None, out
    return str(s), None, out


def model_problem(nbvars, clauses, model):
    """None when `model` assigns every variable 1..nbvars and satisfies every
    clause, else what is wrong."""
    missing = [v for v in range(1, nbvars + 1) if v not in model]
    if missing:
        return "model lacks variables %s" % missing[:5]
    for c in clauses:
        if not pvtest.clause_sat(c, model):
            return "clause %s falsified" % c
    return None


def certificate_problem(clauses, out):
    """None when the certificate lines in `out` refute `clauses` by RUP."""
    lines = rup_check.certificate_lines(out)
    if not lines and rup_check.refuted_by_units(clauses):
        return None  # unsatisfiable before any search: no certificate line
    ok, why = rup_check.check(clauses, lines)
    return None if ok else why


def peer():
    """The path of an installed peer solver, or None."""
    for name in ("minisat", "cadical"):
        p = shutil.which(name)
        if p:
            return p
    return None


def peer_answer(solver, text, timeout=60):
    """"SAT" or "UNSAT" from minisat or cadical (exit codes 10 and 20)."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "x.cnf")
        with open(path, "w") as f:
            f.write(text)
        args = [solver, path]
        if os.path.basename(solver) == "minisat":
            args = [solver, "-verb=0", path]
        elif os.path.basename(solver) == "cadical":
            args = [solver, "-q", "-n", path]
        p = subprocess.run(args, capture_output=True, timeout=timeout)
    return {10: "SAT", 20: "UNSAT"}.get(p.returncode, "peer exit %d" % p.returncode)


