"""Randomised differential test of the MaxSAT mode against brute force.

Random weighted partial MaxSAT problems of up to 16 variables, written in
both WCNF layouts (with header: five- and four-field headers, top weights
that turn heavy clauses hard, header counts above and below the variables
used; and the header-less layout), are solved by parvel. Each answer is
checked: the status, "o" values strictly decreasing down to the brute-force
optimum, and the model (one entry per file variable, hard clauses hold, its
cost is the last "o"). Fixed seed, bounded count.

Both searches are checked: parvel's own (core-guided) and, through the
parvel_strategies driver (--strategies), improving from above only. On
larger random problems, beyond brute force, both are compared with clasp:
the same optimum, and a model that holds the hard clauses and costs it.
"""

import concurrent.futures
import os
import random
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
import pvtest  # noqa: E402
import pv_maxsat  # noqa: E402

SEED = 20240522
NB_PROBLEMS = 1000
NB_LARGE = 40


def make_case(rng, i):
    """(name, problem, text, expected model length) for case number i."""
    if i % 50 == 0:
        nbvars = 16
    else:
        nbvars = rng.choice((0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12))
    # Few hard clauses, many soft ones: most problems keep models and need
    # several improving steps.
    nbhard = rng.randint(0, nbvars + 1)
    nbsoft = rng.randint(0, 4 * nbvars + 2)
    max_weight = rng.choice((1, 5, 20, 10**6, 10**15))
    nbv, hard, soft = pv_maxsat.random_problem(rng, nbvars, nbhard, nbsoft, max_len=rng.choice((2, 3, 4)),
                                               max_weight=max_weight)
    # Now and then an empty clause, soft (always paid) or hard (unsatisfiable).
    if rng.random() < 0.05:
        soft.append((rng.randint(1, 9), []))
    if rng.random() < 0.01:
        hard.append([])
    problem = (nbv, hard, soft)
    used = max([abs(x) for c in hard + [c for _, c in soft] for x in c], default=0)

    layout = rng.choice(("header", "header", "cut", "wide", "narrow", "header4", "headerless", "headerless"))
    if layout == "header4":
        # Without a top weight every clause is soft: so are these.
        problem = (nbv, [], soft + [(rng.randint(1, max_weight), c) for c in hard])
    if layout == "headerless":
        return f"#{i} headerless", problem, pv_maxsat.wcnf_text(problem, rng, "headerless"), used
    if layout == "cut":
        # A small top weight: every clause weighing that much or more is hard.
        top = rng.randint(1, max_weight)
        problem = (nbv, hard + [c for w, c in soft if w >= top], [(w, c) for w, c in soft if w < top])
        return f"#{i} top {top}", problem, pv_maxsat.wcnf_text(problem, rng, "header", top=top), max(used, nbv)
    header_vars = None
    if layout == "wide":
        header_vars = used + rng.randint(1, 4)
    elif layout == "narrow":
        header_vars = rng.randint(0, used)
    text = pv_maxsat.wcnf_text(problem, rng, "header4" if layout == "header4" else "header", header_vars)
    expected = max(used, header_vars if header_vars is not None else nbv)
    return f"#{i} {layout}", problem, text, expected


def run_case(command, tmp, case, tag):
    name, problem, text, expected = case
    path = os.path.join(tmp, name.split()[0][1:] + tag + ".wcnf")
    with open(path, "w", newline="") as f:
        f.write(text)
    stdout, stderr, status = pvtest.run(command[0], command[1:] + [path], timeout=60)
    return name, problem, text, expected, stdout, stderr, status


def large_case(rng, i):
    """A weighted partial problem of 30 to 60 variables: random 3-clauses,
    some hard, many soft, weights from a few classes so that strata, cores
    and hardening all come into play."""
    nbvars = rng.randint(30, 60)
    nbhard = rng.randint(nbvars, 3 * nbvars)
    nbsoft = rng.randint(nbvars, 3 * nbvars)
    weights = rng.choice(((1,), (1, 2, 3), (1, 10, 100), (7, 1000003), tuple(range(1, 50))))
    def clause(k):
        return [rng.choice((-1, 1)) * rng.randint(1, nbvars) for _ in range(k)]
    hard = [clause(3) for _ in range(nbhard)]
    soft = [(rng.choice(weights), clause(rng.randint(1, 3))) for _ in range(nbsoft)]
    return nbvars, hard, soft


def check_large(tally, commands, tmp, rng):
    clasp = shutil.which("clasp")
    if not tally.need_peer(clasp, "larger problems against clasp", ["clasp"]):
        return
    problems = [large_case(rng, i) for i in range(NB_LARGE)]
    texts = [pv_maxsat.wcnf_text(p, rng, "header", noise=False) for p in problems]
    def one(i):
        path = os.path.join(tmp, f"large{i}.wcnf")
        with open(path, "w") as f:
            f.write(texts[i])
        best = pvtest.clasp_optimum(path)
        got = {tag: pvtest.parse_output(pvtest.run(c[0], c[1:] + [path], timeout=120)[0]) for tag, c in commands}
        return i, best, got
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        for i, best, got in pool.map(one, range(NB_LARGE)):
            for tag, out in got.items():
                pv_maxsat.check_optimum(tally, f"large #{i} ({tag})", problems[i], best, "clasp", out)


def main():
    parvel = pvtest.parvel_from_argv()
    strategies = pvtest.strategies_from_argv()
    commands = [("cores", [parvel])]
    if strategies:
        commands.append(("improving", [strategies, "reference"]))
    rng = random.Random(SEED)
    cases = [make_case(rng, i) for i in range(NB_PROBLEMS)]
    tally = pvtest.Tally()
    with tempfile.TemporaryDirectory() as tmp, concurrent.futures.ThreadPoolExecutor(8) as pool:
        for tag, command in commands:
            for name, problem, text, expected, stdout, stderr, status in pool.map(
                    lambda c: run_case(command, tmp, c, tag), cases):
                what = f"{name} ({tag}) {text!r}"
                if status != 0 or stderr:
                    tally.check(False, f"{what}: exit {status}, stderr {stderr!r}")
                    continue
                pv_maxsat.check_answer(tally, what, problem, expected, pvtest.parse_output(stdout))
        check_large(tally, commands, tmp, rng)
    tally.finish()


if __name__ == "__main__":
    main()
