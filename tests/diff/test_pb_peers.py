"""Differential test of PB solving against the PB peers (clasp, minisat+,
Sat4j) on instances too large for brute force.

Random knapsack, covering, cardinality and mixed instances of 15 to 40
variables, and small pigeon-hole instances written with one cardinality
constraint per hole, each solved by parvel with the learning of PB
constraints on and off. The answer (satisfiable or not) and the optimum
agree with every peer that answers, and every model parvel prints
satisfies the constraints and has the value of its last "o" line. Fixed
seed, bounded count.
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))

import pvtest  # noqa: E402
import pv_opb  # noqa: E402

SEED = 20270114
ROUNDS = 40
PEER_TIMEOUT = 60
MODES = (("PB learning on", {"PARVEL_PB_LEARNING": "1"}), ("PB learning off", {"PARVEL_PB_LEARNING": "0"}))


def terms(rng, vs, wmin, wmax):
    return [(rng.randint(wmin, wmax), v if rng.random() < 0.6 else -v) for v in vs]


def instance(rng, idx):
    """(nbvars, constraints, objective) in pv_opb's form."""
    kind = idx % 4
    n = rng.randint(15, 25) if kind == 0 else rng.randint(20, 40)
    cons = []
    if kind == 0:  # knapsacks: a few capacity rows, profit objective
        for _ in range(rng.randint(1, 3)):
            t = [(-rng.randint(5, 60), v) for v in range(1, n + 1)]
            cons.append((t, ">=", sum(w for w, _ in t) // 2))
        obj = [(-rng.randint(5, 60), v) for v in range(1, n + 1)]
    elif kind == 1:  # covering rows with cardinalities
        for _ in range(rng.randint(n, 2 * n)):
            vs = rng.sample(range(1, n + 1), rng.randint(2, 6))
            cons.append(([(1, v) for v in vs], ">=", rng.randint(1, 2)))
        obj = [(rng.randint(1, 9), v) for v in range(1, n + 1)]
    elif kind == 2:  # at-most-k rows over random literals, plus clauses
        for _ in range(rng.randint(n // 2, n)):
            vs = rng.sample(range(1, n + 1), rng.randint(3, 10))
            t = [(-1, v if rng.random() < 0.7 else -v) for v in vs]
            cons.append((t, ">=", -rng.randint(1, len(vs) - 1)))
        for _ in range(rng.randint(n, 3 * n)):
            vs = rng.sample(range(1, n + 1), 3)
            cons.append(([(1, v if rng.random() < 0.5 else -v) for v in vs], ">=", 1))
        obj = terms(rng, range(1, n + 1), -5, 9) if rng.random() < 0.7 else None
    else:  # mixed-sign PB rows with a degree near half their weight
        for _ in range(rng.randint(n // 2, 2 * n)):
            vs = rng.sample(range(1, n + 1), rng.randint(2, 8))
            t = terms(rng, vs, -20, 30)
            lo = sum(w for w, _ in t if w < 0)
            hi = sum(w for w, _ in t if w > 0)
            cons.append((t, ">=", (lo + hi) // 2 + rng.randint(-3, 3)))
        obj = terms(rng, range(1, n + 1), -9, 9) if rng.random() < 0.7 else None
    return n, cons, obj


def plain_opb(n, cons, obj):
    """OPB text over positive variables only (not every peer reads "~x"):
    w*~x is written as -w*x with w moved to the right-hand side."""
    def body(terms):
        out, shift = [], 0
        for w, lit in terms:
            if lit < 0:
                out.append("%+d x%d" % (-w, -lit))
                shift += w
            else:
                out.append("%+d x%d" % (w, lit))
        return " ".join(out), shift

    lines = ["* #variable= %d #constraint= %d" % (n, len(cons) + 1)]
    if obj is not None:
        text, _ = body(obj)  # a constant does not change which model is optimal
        lines.append("min: %s ;" % text)
    for terms, op, bound in cons:
        text, shift = body(terms)
        lines.append("%s %s %d ;" % (text, op, bound - shift))
    lines.append("+1 x%d -1 x%d >= -1 ;" % (n, n))
    return "\n".join(lines) + "\n"


def pigeon_hole(holes):
    pigeons = holes + 1
    var = lambda p, h: p * holes + h + 1  # noqa: E731
    cons = [([(1, var(p, h)) for h in range(holes)], ">=", 1) for p in range(pigeons)]
    cons += [([(-1, var(p, h)) for p in range(pigeons)], ">=", -1) for h in range(holes)]
    return pigeons * holes, cons, None


def main():
    parvel = pvtest.parvel_from_argv()
    rng = random.Random(SEED)
    tally = pvtest.Tally()
    peers = pv_opb.peer_commands()
    if not tally.need_peer(peers, "PB answers against a peer", ["clasp", "minisat+", "sat4j"]):
        tally.finish()
        return
    cases = [instance(rng, i) for i in range(ROUNDS)] + [pigeon_hole(h) for h in (4, 5, 6)]
    with tempfile.TemporaryDirectory() as tmp:
        for idx, (n, cons, obj) in enumerate(cases):
            path = os.path.join(tmp, "p%d.opb" % idx)
            with open(path, "w") as f:
                f.write(pv_opb.opb_text(rng, n, cons, obj))
            plain = os.path.join(tmp, "p%d.plain.opb" % idx)
            with open(plain, "w") as f:
                f.write(plain_opb(n, cons, obj))
            answers = {name: pv_opb.peer_answer(argv, plain, PEER_TIMEOUT) for name, argv in peers.items()}
            known = {k: a for k, a in answers.items() if a[0] != "UNKNOWN"}
            offset = sum(w for w, lit in obj if lit < 0) if obj is not None else 0
            for mode, env in MODES:
                what = "instance %d (%s, %s)" % (idx, path, mode)
                try:
                    out, err, code = pvtest.run(parvel, [path], timeout=120, env=env)
                except subprocess.TimeoutExpired:
                    tally.check(False, "%s: no answer within 120 s" % what)
                    continue
                res = pvtest.parse_output(out)
                if res["s"] == "UNSATISFIABLE":
                    mine = ("UNSAT", None)
                elif res["s"] in ("OPTIMUM FOUND", "SATISFIABLE"):
                    model = pvtest.opb_model(res["v"])
                    ok = all(pv_opb.constraint_holds(c, model) for c in cons)
                    if obj is not None and res["o"]:
                        ok = ok and pv_opb.objective_value(obj, model) == res["o"][-1]
                    tally.check(ok, "%s: the model does not check\n%s" % (what, out))
                    mine = ("OPT", res["o"][-1]) if res["s"] == "OPTIMUM FOUND" and res["o"] else ("SAT", None)
                else:
                    tally.check(False, "%s: no answer: %r %r" % (what, out, err))
                    continue
                for peer, a in known.items():
                    same = (a[0] == "UNSAT") == (mine[0] == "UNSAT")
                    if same and a[0] == "OPT" and mine[0] == "OPT":
                        same = a[1] + offset == mine[1]
                    tally.check(same, "%s: parvel %s, %s %s" % (what, mine, peer, a))
    tally.finish()


if __name__ == "__main__":
    main()
