"""Randomised test of the MUS mode.

Random clause sets of 5 to 40 variables, most of them unsatisfiable, go
through `parvel -mus`. For an unsatisfiable set the printed text must be a
header "p cnf V N" with the input's variable count and N clause lines,
the clauses a subset of the input in input order, unsatisfiable, and
satisfiable when any one of them is removed; for a satisfiable set the
answer is the not-UNSAT message. The SAT oracle is a peer solver or a
DPLL of the test's own (pv_mus.py). Then the small MUS instances of the
shared benchmark folder, when it is there: each answer must be one of the
MUSes listed beside the file, or pass the same checks. The random sets also
go through plain deletion (one solver call per clause, no core refinement,
no model rotation) when the parvel_strategies driver is given
(--strategies), so both methods are held to the same checks. Fixed seed,
bounded.
"""

import concurrent.futures
import os
import random
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import pvtest  # noqa: E402
import pv_mus  # noqa: E402

SEED = 6062024
NB_PROBLEMS = 120
NOT_UNSAT = "could not extract subset: could not extract MUS: problem is not UNSAT\n"


def check_answer(tally, name, nbvars, clauses, stdout, stderr, status, rng, sample=None):
    if not pv_mus.satisfiable(nbvars, clauses):
        parsed = pv_mus.parse_mus_output(stdout)
        tally.check(status == 0 and stderr == "" and parsed is not None,
                    f"{name}: status {status}, stderr {stderr!r}, stdout {stdout[:200]!r}")
        if parsed is None:
            return
        got_vars, _, subset = parsed
        tally.check(got_vars == nbvars, f"{name}: header declares {got_vars} variables, input {nbvars}")
        wrong = pv_mus.mus_problems(nbvars, clauses, subset, sample=sample, rng=rng)
        tally.check(not wrong, f"{name}: {wrong[:3]}")
    else:
        tally.check(status == 1 and stdout == "" and stderr == NOT_UNSAT,
                    f"{name}: satisfiable input gave status {status}, stderr {stderr!r}")


def random_cases(command, tally):
    rng = random.Random(SEED)
    cases = []
    for i in range(NB_PROBLEMS):
        nbvars = 5 + (i * 35) // NB_PROBLEMS
        cases.append((f"#{i} ({nbvars} vars)", nbvars, pv_mus.random_unsat_candidate(rng, nbvars)))

    def run(case, tmp):
        name, nbvars, clauses = case
        path = os.path.join(tmp, name.split()[0][1:] + ".cnf")
        with open(path, "w") as f:
            f.write(pvtest.dimacs_text(nbvars, clauses))
        return pvtest.run(command[0], command[1:] + ["-mus", path], timeout=120)

    with tempfile.TemporaryDirectory() as tmp, concurrent.futures.ThreadPoolExecutor(8) as pool:
        results = list(pool.map(lambda c: run(c, tmp), cases))
    check_rng = random.Random(SEED + 1)
    nb_unsat = 0
    for (name, nbvars, clauses), (stdout, stderr, status) in zip(cases, results):
        nb_unsat += status == 0
        check_answer(tally, f"{name} {command[1:]}", nbvars, clauses, stdout, stderr, status, check_rng)
    # The generator is meant to make mostly unsatisfiable sets; if it stops
    # doing so the test would check little.
    tally.check(nb_unsat >= NB_PROBLEMS // 2, f"only {nb_unsat} of {NB_PROBLEMS} sets were unsatisfiable")


def read_muses(path):
    muses = []
    with open(path) as f:
        for line in f:
            if line.strip() and not line.startswith("c"):
                muses.append(sorted(int(x) for x in line.split()))
    return muses


def bench_cases(parvel, tally, d):
    rng = random.Random(SEED + 2)
    names = sorted(n for n in os.listdir(d) if n.endswith(".cnf"))
    for name in names:
        path = os.path.join(d, name)
        with open(path) as f:
            text = f.read()
        if "\n%" in text:
            # The SATLIB trailer is no clause line: the reader refuses it.
            stdout, stderr, status = pvtest.run(parvel, ["-mus", path], timeout=120)
            tally.check(status == 1 and stderr.startswith("could not parse problem: could not parse clause \"%\""),
                        f"{name}: trailer gave status {status}, stderr {stderr!r}")
            continue
        nbvars, clauses = pvtest.parse_dimacs(text)
        stdout, stderr, status = pvtest.run(parvel, ["-mus", path], timeout=120)
        parsed = pv_mus.parse_mus_output(stdout)
        answered = status == 0 and parsed is not None
        tally.check(answered, f"{name}: status {status}, stderr {stderr!r}")
        if not answered:
            continue
        subset = parsed[2]
        listed = path + ".muses"
        if os.path.exists(listed):
            # Compared as clause lists, since a file may repeat a clause.
            ok = any(subset == [clauses[i - 1] for i in mus] for mus in read_muses(listed))
            tally.check(ok, f"{name}: the MUS {subset[:10]}... is not among the listed ones")
        else:
            wrong = pv_mus.mus_problems(nbvars, clauses, subset, sample=40, rng=rng)
            tally.check(not wrong, f"{name}: {wrong[:3]}")


def main():
    parvel = pvtest.parvel_from_argv()
    tally = pvtest.Tally()
    if tally.need_peer(pv_mus.PEER_NAME, "satisfiability of subsets", pv_mus.PEER_NAMES, fallback="the own DPLL"):
        print(f"oracle: {pv_mus.PEER_NAME}")
    random_cases([parvel], tally)
    strategies = pvtest.strategies_from_argv()
    if strategies:
        random_cases([strategies, "reference"], tally)
    d = pvtest.shared_bench("mus")
    if d:
        bench_cases(parvel, tally, d)
    else:
        print("benchmark folder not found: random sets only")
    tally.finish()


if __name__ == "__main__":
    main()
