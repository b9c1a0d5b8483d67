"""Randomised differential test of OPB optimisation against brute force.

Random instances of up to 16 variables with ">=" and "=" constraints and
objectives with mixed-sign (and zero) weights. For each: the answer line
agrees with brute force, the "o" values decrease strictly, the last one is
the true optimum of the objective as written, and the printed model
satisfies every constraint and has that value. Both searches are checked:
parvel's own (core-guided lower bounds) and, through the parvel_strategies
driver (--strategies), improving from above only. Larger instances, beyond
brute force, are compared with clasp in the same way. Fixed seed, bounded
count.
"""

import os
import concurrent.futures
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))

import pvtest  # noqa: E402
import pv_opb  # noqa: E402

SEED = 20261222
ROUNDS = 400
NB_LARGE = 30

# PB learning on (the default) and off: the internal switch of the engine.
MODES = (("PB learning on", {"PARVEL_PB_LEARNING": "1"}), ("PB learning off", {"PARVEL_PB_LEARNING": "0"}))


def large_instance(rng):
    """(nbvars, constraints, objective, text) of a 25 to 45 variable
    instance that a hidden assignment satisfies: covering-like ">="
    constraints over positive literals, a few equalities, and an objective
    of mixed signs, in the plainest spelling (every peer reads it)."""
    nbvars = rng.randint(25, 45)
    hidden = {v: rng.random() < 0.5 for v in range(1, nbvars + 1)}
    cons = []
    for _ in range(rng.randint(nbvars, 2 * nbvars)):
        terms = [(rng.randint(1, 6), v) for v in rng.sample(range(1, nbvars + 1), rng.randint(2, 6))]
        if rng.random() < 0.1:
            cons.append((terms, "=", pv_opb.lhs(terms, hidden)))
        else:
            cons.append((terms, ">=", max(1, pv_opb.lhs(terms, hidden) - rng.randint(0, 3))))
    obj = [(rng.choice((-1, 1)) * rng.randint(1, 20), v) for v in range(1, nbvars + 1) if rng.random() < 0.8]
    obj.append((1, nbvars))  # names the last variable, so that every one is declared
    def body(terms):
        return " ".join("%+d x%d" % (w, l) for w, l in terms)
    lines = ["* #variable= %d #constraint= %d" % (nbvars, len(cons)), "min: " + body(obj) + " ;"]
    lines += ["%s %s %d ;" % (body(t), op, b) for t, op, b in cons]
    return nbvars, cons, obj, "\n".join(lines) + "\n"


def check_instance(command, tally, tmp, idx, nbvars, cons, obj, text, best=False):
    path = os.path.join(tmp, "r%d-%s.opb" % (idx, os.path.basename(command[-1])))
    with open(path, "w", newline="") as f:
        f.write(text)
    for mode, env in MODES:
        what = "instance %d (%s, %s, %s)" % (idx, path, command[1:], mode)
        check_run(command, tally, path, what, env, nbvars, cons, obj, text, best)


def check_run(command, tally, path, what, env, nbvars, cons, obj, text, best):
    try:
        out, err, code = pvtest.run(command[0], command[1:] + [path], timeout=120, env=env)
    except subprocess.TimeoutExpired:
        tally.check(False, "%s: no answer within 60 s\n%s" % (what, text))
        return
    if code != 0 or err:
        tally.check(False, "%s: exit %d, stderr %r" % (what, code, err))
        return
    res = pvtest.parse_output(out)
    if best is False:
        _, best = pv_opb.brute_force(nbvars, cons, obj)
    elif best is None:
        # clasp found no model; with no objective it prints none either.
        pass
    if best is None:
        tally.check(res["s"] == "UNSATISFIABLE" and not res["o"] and not res["v"],
                    "%s: expected UNSATISFIABLE, got %r" % (what, out))
        return
    if res["s"] != "OPTIMUM FOUND" or not res["o"]:
        tally.check(False, "%s: expected OPTIMUM FOUND %d, got %r" % (what, best, out))
        return
    o = res["o"]
    ok = all(a > b for a, b in zip(o, o[1:]))
    ok = ok and o[-1] == best
    model = pvtest.opb_model(res["v"])
    ok = ok and sorted(model) == list(range(1, nbvars + 1))
    ok = ok and all(pv_opb.constraint_holds(c, model) for c in cons)
    ok = ok and pv_opb.objective_value(obj, model) == best
    # The model line keeps its trailing blank.
    vline = [l for l in out.splitlines() if l.startswith("v ")]
    ok = ok and len(vline) == 1 and vline[0].endswith(" ")
    tally.check(ok, "%s: optimum %d, got o=%s model=%s\n%s" % (what, best, o, model, text))


def main():
    parvel = pvtest.parvel_from_argv()
    strategies = pvtest.strategies_from_argv()
    commands = [[parvel]] + ([[strategies, "reference"]] if strategies else [])
    rng = random.Random(SEED)
    tally = pvtest.Tally()
    with tempfile.TemporaryDirectory() as tmp:
        for idx in range(ROUNDS):
            nbvars = rng.randint(1, 16 if idx % 10 == 0 else 10)
            nbcons = rng.randint(0, 2 * nbvars)
            cons, obj = pv_opb.random_instance(rng, nbvars, nbcons, with_objective=rng.random() < 0.9)
            text = pv_opb.opb_text(rng, nbvars, cons, obj, crlf=rng.random() < 0.1)
            for command in commands:
                check_instance(command, tally, tmp, idx, nbvars, cons, obj, text)
        if tally.need_peer(shutil.which("clasp"), "larger instances against clasp", ["clasp"]):
            large = [(ROUNDS + idx,) + large_instance(rng) for idx in range(NB_LARGE)]

            def optimum(case):
                idx, _, _, _, text = case
                path = os.path.join(tmp, "clasp%d.opb" % idx)
                with open(path, "w") as f:
                    f.write(text)
                return pvtest.clasp_optimum(path)

            with concurrent.futures.ThreadPoolExecutor(4) as pool:
                optima = list(pool.map(optimum, large))
            for (idx, nbvars, cons, obj, text), best in zip(large, optima):
                for command in commands:
                    check_instance(command, tally, tmp, idx, nbvars, cons, obj, text, best=best)
    tally.finish()


if __name__ == "__main__":
    main()
