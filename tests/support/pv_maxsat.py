"""Helpers for the MaxSAT tests: random weighted partial MaxSAT problems,
their WCNF text in both layouts, brute-force optima and answer checks.

A problem is (nbvars, hard, soft): hard is a list of clauses, soft a list of
(weight, clause) pairs; clauses are lists of non-zero DIMACS integers.
"""

import pvtest


def random_problem(rng, nbvars, nbhard, nbsoft, max_len=3, max_weight=20):
    def clause():
        size = rng.randint(1, min(max_len, nbvars)) if nbvars else 0
        # Duplicates and complementary literals are allowed on purpose.
        return [rng.choice((-1, 1)) * rng.randint(1, nbvars) for _ in range(size)]
    hard = [clause() for _ in range(nbhard)]
    soft = [(rng.randint(1, max_weight), clause()) for _ in range(nbsoft)]
    return nbvars, hard, soft


def wcnf_text(problem, rng, layout="header", header_vars=None, top=None, noise=True):
    """WCNF text of `problem`.

    layout "header": "p wcnf V C TOP" (TOP defaults to the soft weights' sum
    plus one; hard clauses weigh TOP or more); "header4": four-field header,
    only for problems without hard clauses; "headerless": the 2022 layout.
    `header_vars` overrides V. With `noise`, comments, empty lines, blank
    lines and CR-LF line ends are sprinkled in."""
    nbvars, hard, soft = problem
    lines = []
    items = [(None, c) for c in hard] + list(soft)
    rng.shuffle(items)
    if layout == "headerless":
        for w, c in items:
            lines.append(("h" if w is None else str(w)) + "".join(f" {x}" for x in c) + " 0")
    else:
        v = nbvars if header_vars is None else header_vars
        if layout == "header4":
            assert not hard
            lines.append(f"p wcnf {v} {len(items)}")
        else:
            t = top if top is not None else sum(w for w, _ in soft) + 1
            lines.append(f"p wcnf {v} {len(items)} {t}")
        for w, c in items:
            if w is None:
                w = t + rng.choice((0, 0, 0, 1, 1000))
            lines.append(str(w) + "".join(f" {x}" for x in c) + " 0")
    if noise:
        out = []
        for i, line in enumerate(lines):
            r = rng.random()
            if r < 0.05:
                out.append("c a comment")
            elif r < 0.08:
                out.append("")
            elif r < 0.10 and not (i == 0 and layout != "headerless"):
                out.append(" \t ")
            out.append(line)
        lines = out
    end = "\r\n" if noise and rng.random() < 0.2 else "\n"
    text = end.join(lines)
    if not (noise and rng.random() < 0.2):
        text += end  # else the last line has no line break
    return text


def brute_force(problem):
    """The optimum (least total weight of falsified soft clauses over the
    models of the hard clauses), or None when the hard clauses have no model.
    Bit-parallel over all 2^nbvars assignments: bit a of a mask stands for
    the assignment whose bit v-1 gives variable v."""
    nbvars, hard, soft = problem
    n = 1 << nbvars
    full = (1 << n) - 1
    var_mask = []
    for v in range(nbvars):
        # In each run of 2^(v+1) assignments, the upper 2^v have bit v set.
        m = ((1 << (1 << v)) - 1) << (1 << v)
        length = 1 << (v + 1)
        while length < n:
            m |= m << length
            length *= 2
        var_mask.append(m)

    def sat_mask(clause):
        m = 0
        for x in clause:
            m |= var_mask[x - 1] if x > 0 else full ^ var_mask[-x - 1]
        return m

    ok = full
    for c in hard:
        ok &= sat_mask(c)
    if ok == 0:
        return None
    cost = [0] * n
    for w, c in soft:
        falsified = full ^ sat_mask(c)
        bits = bin(falsified)[2:][::-1]
        a = bits.find("1")
        while a >= 0:
            cost[a] += w
            a = bits.find("1", a + 1)
    okbits = bin(ok)[2:][::-1]
    return min(cost[a] for a, b in enumerate(okbits) if b == "1")


def model_cost(problem, model):
    _, _, soft = problem
    return sum(w for w, c in soft if not pvtest.clause_sat(c, model))


def check_answer(tally, what, problem, expected_len, out):
    """Checks parvel's answer `out` (parse_output) for `problem` against the
    brute-force optimum (check_optimum), with a model of variables 1 to
    `expected_len`."""
    check_optimum(tally, what, problem, brute_force(problem), "brute force", out, expected_len)


def check_optimum(tally, what, problem, best, source, out, expected_len=None):
    """Checks parvel's answer `out` (parse_output) for `problem` whose
    optimum `source` says is `best` (None: no model satisfies the hard
    clauses): the status, "o" values strictly decreasing down to `best`,
    and the model (hard clauses, cost equal to the last "o"; with
    `expected_len`, exactly the variables 1 to it, in order)."""
    _, hard, _ = problem
    if best is None:
        tally.check(out["s"] == "UNSATISFIABLE" and not out["o"] and not out["v"],
                    f"{what}: {source} says UNSATISFIABLE, got {out}")
        return
    if out["s"] != "OPTIMUM FOUND" or not out["o"]:
        tally.check(False, f"{what}: expected OPTIMUM FOUND {best}, got {out}")
        return
    o = out["o"]
    tally.check(all(a > b for a, b in zip(o, o[1:])), f"{what}: o values not strictly decreasing: {o}")
    tally.check(o[-1] == best, f"{what}: optimum {o[-1]}, {source} says {best}")
    model = pvtest.opb_model(out["v"])
    if expected_len is not None:
        names = [int(x.lstrip("-")[1:]) for x in out["v"]]
        tally.check(names == list(range(1, expected_len + 1)),
                    f"{what}: model lists {names}, expected variables 1..{expected_len}")
    tally.check(pvtest.cnf_sat(hard, model), f"{what}: model violates a hard clause")
    tally.check(model_cost(problem, model) == o[-1],
                f"{what}: model costs {model_cost(problem, model)}, last o is {o[-1]}")