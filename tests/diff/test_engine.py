#!/usr/bin/env python3
"""Randomised differential test of the search engine through `parvel file.cnf`.

Every SAT answer's model is checked against the clauses; every UNSAT answer
is re-run with -certified and its certificate checked by the independent
RUP checker. Answers are compared with brute force on small instances and
with an installed peer solver (minisat or cadical) on larger ones. Fixed
seed, bounded counts.

    test_engine.py --parvel PATH
"""

import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
import pv_engine  # noqa: E402
import pvtest  # noqa: E402

SEED = 20240611


def check_instance(t, parvel, nbvars, clauses, expected, what):
    text = pvtest.dimacs_text(nbvars, clauses)
    answer, model, _ = pv_engine.solve_cnf(parvel, text)
    t.check(answer == expected, f"{what}: parvel says {answer}, expected {expected}")
    if answer == "SAT":
        why = pv_engine.model_problem(nbvars, clauses, model)
        t.check(why is None, f"{what}: bad model: {why}")
    elif answer == "UNSAT":
        answer2, _, out = pv_engine.solve_cnf(parvel, text, args=["-certified"])
        t.check(answer2 == "UNSAT", f"{what}: -certified changed the answer to {answer2}")
        why = pv_engine.certificate_problem(clauses, out)
        t.check(why is None, f"{what}: certificate rejected: {why}")


def small_random(t, parvel, rng):
    """Up to 16 variables, clause lengths 1 to 5 (units, repeated literals
    and tautologies included), against brute force."""
    for i in range(220):
        n = rng.randint(1, 16)
        m = rng.randint(0, int(n * rng.uniform(1.0, 6.0)) + 1)
        clauses = []
        for _ in range(m):
            size = rng.choice([1, 2, 2, 3, 3, 3, 4, 5])
            c = [rng.randint(1, n) * rng.choice([1, -1]) for _ in range(size)]
            clauses.append(c)
        expected = "SAT" if pvtest.brute_force_sat(n, clauses) is not None else "UNSAT"
        check_instance(t, parvel, n, clauses, expected, f"small #{i} (n={n}, m={m})")


def threshold_random(t, parvel, rng, solver):
    """Random 3-SAT near the satisfiability threshold, 30 to 60 variables,
    against a peer solver: long enough searches for learning, reduction and
    restarts to matter."""
    if not t.need_peer(solver, "threshold instances", ("minisat", "cadical")):
        return
    for i in range(70):
        n = rng.randint(30, 60)
        m = int(n * rng.uniform(4.0, 4.6))
        clauses = pvtest.random_cnf(rng, n, m, 3)
        text = pvtest.dimacs_text(n, clauses)
        expected = pv_engine.peer_answer(solver, text)
        check_instance(t, parvel, n, clauses, expected, f"threshold #{i} (n={n}, m={m})")


def long_searches(t, parvel, rng, solver):
    """Random 3-SAT of 150 to 165 variables just above the threshold, against
    a peer: searches of thousands of conflicts, long enough for the rounds
    of probing and subsumption between searches to run on the learned
    clauses, whose derived clauses the certificates must hold."""
    if not t.need_peer(solver, "long searches", ("minisat", "cadical")):
        return
    for i in range(4):
        n = rng.randint(150, 165)
        m = int(n * 4.3)
        clauses = pvtest.random_cnf(rng, n, m, 3)
        text = pvtest.dimacs_text(n, clauses)
        expected = pv_engine.peer_answer(solver, text)
        check_instance(t, parvel, n, clauses, expected, f"long search #{i} (n={n}, m={m})")


def pigeon_holes(t, parvel):
    """Classic hard unsatisfiable instances: every certificate must check."""
    for p in range(2, 7):
        n, clauses = pvtest.pigeon_hole(p, p - 1)
        check_instance(t, parvel, n, clauses, "UNSAT", f"pigeon-hole {p}/{p - 1}")
        n, clauses = pvtest.pigeon_hole(p, p)
        check_instance(t, parvel, n, clauses, "SAT", f"pigeon-hole {p}/{p}")


def main():
    parvel = pvtest.parvel_from_argv()
    rng = random.Random(SEED)
    t = pvtest.Tally()
    small_random(t, parvel, rng)
    threshold_random(t, parvel, rng, pv_engine.peer())
    long_searches(t, parvel, rng, pv_engine.peer())
    pigeon_holes(t, parvel)
    t.finish()


if __name__ == "__main__":
    main()
