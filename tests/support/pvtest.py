"""Shared helpers for the end-to-end and differential tests.

Running the binary, reading its competition-style output, reading DIMACS
text, checking models, and brute force for small instances. Area-specific
helpers live in their own modules beside this one (pv_<area>.py).
"""

import itertools
import os
import random
import subprocess
import sys


def run(parvel, args, cwd=None, timeout=60, input_bytes=None, env=None):
    """Runs parvel with `args` (and the variables of `env` added to the
    environment); returns (stdout, stderr, exit status) as text."""
    full_env = None if env is None else {**os.environ, **env}
    p = subprocess.run([parvel] + list(args), cwd=cwd, capture_output=True,
                       timeout=timeout, stdin=subprocess.DEVNULL if input_bytes is None else None,
                       input=input_bytes, env=full_env)
    return (p.stdout.decode("utf-8", "surrogateescape"),
            p.stderr.decode("utf-8", "surrogateescape"), p.returncode)


def shared_bench(sub=""):
    """The folder `sub` of the shared benchmark files, which sit beside the
    repository (../shared/bench, as the benchmark reads them), or where
    PARVEL_SHARED_BENCH names; None when it is not there."""
    root = os.environ.get("PARVEL_SHARED_BENCH") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "bench")
    d = os.path.join(root, sub)
    return d if os.path.isdir(d) else None


def parse_output(text):
    """Splits solver output into its parts: {'s': str|None, 'v': [ints or names],
    'o': [ints], 'c': [lines], 'other': [lines]}."""
    out = {"s": None, "v": [], "o": [], "c": [], "other": []}
    for line in text.splitlines():
        if line.startswith("s "):
            out["s"] = line[2:]
        elif line.startswith("v "):
            out["v"].extend(line[2:].split())
        elif line.startswith("o "):
            out["o"].append(int(line[2:]))
        elif line.startswith("c ") or line == "c":
            out["c"].append(line)
        else:
            out["other"].append(line)
    return out


def dimacs_model(v_items):
    """The set of true DIMACS variables from 'v' items of a .cnf answer (ints, ending 0)."""
    vals = [int(x) for x in v_items]
    assert vals and vals[-1] == 0, "model line must end with 0"
    return {x: True for x in vals[:-1] if x > 0} | {-x: False for x in vals[:-1] if x < 0}


def opb_model(v_items):
    """{var: bool} from 'v' items of an optimisation answer (x1 -x2 ...)."""
    model = {}
    for item in v_items:
        neg = item.startswith("-")
        name = item[1:] if neg else item
        assert name.startswith("x"), item
        model[int(name[1:])] = not neg
    return model


def parse_dimacs(text):
    """(nbvars, clauses) of a simple DIMACS text: comments, the header,
    clauses (a last one without its 0 kept), and nothing read after a line
    that starts with "%" (the trailer of the SATLIB files)."""
    nbvars, clauses, cur = 0, [], []
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith("c"):
            continue
        if line.startswith("%"):
            break
        if line.startswith("p"):
            nbvars = int(line.split()[2])
            continue
        for tok in line.split():
            x = int(tok)
            if x == 0:
                clauses.append(cur)
                cur = []
            else:
                cur.append(x)
    if cur:
        clauses.append(cur)
    return nbvars, clauses


def clause_sat(clause, model):
    return any(model.get(abs(l), False) == (l > 0) for l in clause)


def cnf_sat(clauses, model):
    return all(clause_sat(c, model) for c in clauses)


def brute_force_count(nbvars, clauses):
    """Number of models over variables 1..nbvars (small nbvars only)."""
    count = 0
    for bits in itertools.product([False, True], repeat=nbvars):
        model = {i + 1: b for i, b in enumerate(bits)}
        if cnf_sat(clauses, model):
            count += 1
    return count


def brute_force_sat(nbvars, clauses):
    for bits in itertools.product([False, True], repeat=nbvars):
        model = {i + 1: b for i, b in enumerate(bits)}
        if cnf_sat(clauses, model):
            return model
    return None


def random_cnf(rng, nbvars, nbclauses, k=3):
    clauses = []
    for _ in range(nbclauses):
        size = k if isinstance(k, int) else rng.choice(k)
        vs = rng.sample(range(1, nbvars + 1), min(size, nbvars))
        clauses.append([v if rng.random() < 0.5 else -v for v in vs])
    return clauses


def pigeon_hole(pigeons, holes):
    """(nbvars, clauses): every pigeon in a hole, no two pigeons share one.
    With one pigeon more than holes it is unsatisfiable, and hard for
    clause learning: the tests' long-running search."""
    var = lambda p, h: p * holes + h + 1  # noqa: E731
    clauses = [[var(p, h) for h in range(holes)] for p in range(pigeons)]
    for h in range(holes):
        clauses += at_most_one([var(p, h) for p in range(pigeons)])
    return pigeons * holes, clauses


def at_most_one(vs):
    """The pairwise encoding: one binary clause for each pair of `vs`."""
    return [[-vs[i], -vs[j]] for i in range(len(vs)) for j in range(i + 1, len(vs))]


def dimacs_text(nbvars, clauses):
    lines = [f"p cnf {nbvars} {len(clauses)}"]
    lines += [" ".join(map(str, c)) + " 0" for c in clauses]
    return "\n".join(lines) + "\n"


def clasp_optimum(path):
    """clasp's optimum on an OPB or WCNF file (0 without an objective), or
    None when it finds no model."""
    out = subprocess.run(["clasp", "--quiet=1,0", path], capture_output=True, text=True, timeout=300).stdout
    o = None
    for line in out.splitlines():
        if line.startswith("o "):
            o = int(line[2:])
        if line.startswith("s UNSAT"):
            return None
    return o if o is not None else 0


def sanitized(parvel):
    """Whether the binary was built with a sanitizer, whose shadow memory
    rules out address-space limits and whose slowness rules out tight
    time bounds."""
    with open(parvel, "rb") as f:
        data = f.read()
    return any(marker in data for marker in (b"__asan_init", b"__tsan_init", b"__msan_init"))


def parvel_from_argv():
    """The --parvel PATH argument of a test script."""
    args = sys.argv[1:]
    if "--parvel" in args:
        return os.path.abspath(args[args.index("--parvel") + 1])
    sys.exit("usage: %s --parvel PATH" % sys.argv[0])


def strategies_from_argv():
    """The --strategies PATH argument (the parvel_strategies driver), or None."""
    args = sys.argv[1:]
    if "--strategies" in args:
        return os.path.abspath(args[args.index("--strategies") + 1])
    return None


# Exit status of a run whose checks passed but which could not make all of
# them; ctest reports such a test as skipped (its SKIP_RETURN_CODE), so the
# gap shows in the summary instead of passing unseen.
SKIPPED = 77


def in_ci():
    """Whether the run is a CI build (CI=true), where every check must run."""
    return os.environ.get("CI", "").lower() in ("true", "1")


class Tally:
    """Counts checks and prints the closing line 'N passed, N failed'."""

    def __init__(self):
        self.passed = 0
        self.failed = 0
        self.missing = []

    def need_peer(self, found, what, peers, fallback=None):
        """Whether the checks `what`, which compare with a peer solver, can
        run. `found` is the peer found (or None), `peers` the names that
        would do. In CI a missing peer is a failure. Elsewhere the run goes
        on and says so on both streams; without a `fallback` oracle that
        makes the same checks, the run then ends as skipped."""
        if found:
            return True
        if in_ci():
            self.check(False, f"{what}: no peer solver installed ({' or '.join(peers)}), and CI runs every check")
            return False
        instead = f"checked with {fallback} instead" if fallback else "NOT checked"
        note = f"WARNING: no peer solver installed ({' or '.join(peers)}): {what} {instead}"
        print(note, file=sys.stderr, flush=True)
        print(note, flush=True)
        if not fallback:
            self.missing.append(what)
        return False

    def check(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print("FAIL:", what, flush=True)

    def finish(self):
        print(f"{self.passed} passed, {self.failed} failed")
        if self.failed or not self.passed:
            sys.exit(1)
        if self.missing:
            print("skipped for want of a peer solver: " + "; ".join(self.missing))
            sys.exit(SKIPPED)
        sys.exit(0)
