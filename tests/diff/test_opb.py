"""Randomised differential test of OPB optimisation against brute force.

Random instances of up to 16 variables with ">=" and "=" constraints and
objectives with mixed-sign (and zero) weights. For each: the answer line
agrees with brute force, the "o" values decrease strictly, the last one is
the true optimum of the objective as written, and the printed model
satisfies every constraint and has that value. Fixed seed, bounded count.
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))

import pvtest  # noqa: E402
import pv_opb  # noqa: E402

SEED = 20261222
ROUNDS = 400


def check_instance(parvel, tally, tmp, idx, nbvars, cons, obj, text):
    path = os.path.join(tmp, "r%d.opb" % idx)
    with open(path, "w", newline="") as f:
        f.write(text)
    what = "instance %d (%s)" % (idx, path)
    try:
        out, err, code = pvtest.run(parvel, [path], timeout=60)
    except subprocess.TimeoutExpired:
        tally.check(False, "%s: no answer within 60 s\n%s" % (what, text))
        return
    if code != 0 or err:
        tally.check(False, "%s: exit %d, stderr %r" % (what, code, err))
        return
    res = pvtest.parse_output(out)
    _, best = pv_opb.brute_force(nbvars, cons, obj)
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
    rng = random.Random(SEED)
    tally = pvtest.Tally()
    with tempfile.TemporaryDirectory() as tmp:
        for idx in range(ROUNDS):
            nbvars = rng.randint(1, 16 if idx % 10 == 0 else 10)
            nbcons = rng.randint(0, 2 * nbvars)
            cons, obj = pv_opb.random_instance(rng, nbvars, nbcons, with_objective=rng.random() < 0.9)
            text = pv_opb.opb_text(rng, nbvars, cons, obj, crlf=rng.random() < 0.1)
            check_instance(parvel, tally, tmp, idx, nbvars, cons, obj, text)
    tally.finish()


if __name__ == "__main__":
    main()
