"""Randomised differential test of the MaxSAT mode against brute force.

Random weighted partial MaxSAT problems of up to 16 variables, written in
both WCNF layouts (with header: five- and four-field headers, top weights
that turn heavy clauses hard, header counts above and below the variables
used; and the header-less layout), are solved by parvel. Each answer is
checked: the status, "o" values strictly decreasing down to the brute-force
optimum, and the model (one entry per file variable, hard clauses hold, its
cost is the last "o"). Fixed seed, bounded count.
"""

import concurrent.futures
import os
import random
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
import pvtest  # noqa: E402
import pv_maxsat  # noqa: E402

SEED = 20240522
NB_PROBLEMS = 1000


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


def run_case(parvel, tmp, case):
    name, problem, text, expected = case
    path = os.path.join(tmp, name.split()[0][1:] + ".wcnf")
    with open(path, "w", newline="") as f:
        f.write(text)
    stdout, stderr, status = pvtest.run(parvel, [path], timeout=60)
    return name, problem, text, expected, stdout, stderr, status


def main():
    parvel = pvtest.parvel_from_argv()
    rng = random.Random(SEED)
    cases = [make_case(rng, i) for i in range(NB_PROBLEMS)]
    tally = pvtest.Tally()
    with tempfile.TemporaryDirectory() as tmp, concurrent.futures.ThreadPoolExecutor(8) as pool:
        for name, problem, text, expected, stdout, stderr, status in pool.map(
                lambda c: run_case(parvel, tmp, c), cases):
            what = f"{name} {text!r}"
            if status != 0 or stderr:
                tally.check(False, f"{what}: exit {status}, stderr {stderr!r}")
                continue
            pv_maxsat.check_answer(tally, what, problem, expected, pvtest.parse_output(stdout))
    tally.finish()


if __name__ == "__main__":
    main()
