"""Formula-mode suites: n-queens with exactly-one sets, parse and translation
speed against the file size, and the growth limits of exactly-one sets and
nested equivalences. parvel alone (no peer reads .bf).

Every answer is checked: each n-queens model is a valid placement, every
generated file is decided SATISFIABLE, and the sets and equivalence chains
past the size parvel accepts end in its error (exit status 1), those below
it succeed. bf is the quick set; bf-large adds the 25 and 50 MB files, the
10^4-name set and the deeper equivalence chains.
"""

import os
import random

import pv_bf
from instances import Instance


def queens(n):
    """Rows and columns are exactly-one sets; each diagonal of two or more
    squares is an exactly-one set with one slack name, i.e. at most one."""
    q = lambda r, c: "q%d_%d" % (r, c)  # noqa: E731
    parts = []
    for r in range(n):
        parts.append("{" + ", ".join(q(r, c) for c in range(n)) + "}")
    for c in range(n):
        parts.append("{" + ", ".join(q(r, c) for r in range(n)) + "}")
    for d in range(-(n - 2), n - 1):
        cells = [q(r, r - d) for r in range(n) if 0 <= r - d < n]
        parts.append("{" + ", ".join(cells + ["s%d" % (d + n)]) + "}")
    for s in range(1, 2 * n - 2):
        cells = [q(r, s - r) for r in range(n) if 0 <= s - r < n]
        parts.append("{" + ", ".join(cells + ["t%d" % s]) + "}")
    return ";\n".join(parts) + "\n"


def valid_queens(n, model):
    placed = [(r, c) for r in range(n) for c in range(n) if model.get("q%d_%d" % (r, c))]
    return (len(placed) == n and len({r for r, _ in placed}) == n and len({c for _, c in placed}) == n
            and len({r - c for r, c in placed}) == n and len({r + c for r, c in placed}) == n)


def random_clauses(rng, target_bytes, nbvars):
    parts, size = [], 0
    while size < target_bytes:
        s = "(" + " | ".join(("^" if rng.random() < 0.5 else "") + "x%d" % rng.randint(1, nbvars)
                             for _ in range(3)) + ");\n"
        parts.append(s)
        size += len(s)
    return "".join(parts)


def generated(folder, large):
    out = []

    def put(name, text, **expect):
        path = os.path.join(folder, name + ".bf")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        # parvel echoes the file name it was given: run it from the folder.
        out.append(Instance("gen/" + name, os.path.basename(path), "bf", None, data=dict(cwd=folder, **expect)))

    for n in (8, 10, 12, 16, 20, 25, 30):
        put("queens%d" % n, queens(n), queens=n, exit=0)
    rng = random.Random(7)
    for mb in ((5, 10, 25, 50) if large else (5, 10)):
        put("random%dMB" % mb, random_clauses(rng, mb * 10**6, mb * 32000), sat=True, exit=0)
    for mb in ((5, 10, 25, 50) if large else (5, 10)):
        count = mb * 10**6 // 8
        put("and-chain%dMB" % mb, "".join("x%d & " % (i % 100000) for i in range(count)) + "y\n", exit=0)
    for n in ((1000, 10000, 100000) if large else (1000, 100000)):
        put("set%d" % n, "{" + ", ".join("v%d" % i for i in range(n)) + "}\n", exit=1 if n >= 100000 else 0)
    for k in ((16, 18, 20, 21, 22, 23, 24, 30) if large else (16, 20, 24)):
        put("eq%d" % k, " = ".join("x%d" % i for i in range(k + 1)) + "\n", exit=0 if k <= 22 else 1)
    return out


def check_bf(inst, answers, cache, runs):
    return {s: _check_bf_run(inst.data, a, runs[s]) for s, a in answers.items()}


def _check_bf_run(want, a, r):
    if r.timed_out:
        return ("unsolved", None)
    if r.status != want["exit"]:
        return ("wrong", "exit status %s, expected %d" % (r.status, want["exit"]))
    a.status = "ERROR" if r.status else "DONE"
    if "queens" in want or "sat" in want:
        try:
            kind, model = pv_bf.answer(a.extra["text"])
        except ValueError as e:
            return ("wrong", "unreadable answer: %s" % e)
        a.status = kind
        if kind != "SATISFIABLE":
            return ("wrong", "says %s" % kind)
        if "queens" in want and not valid_queens(want["queens"], model):
            return ("wrong", "not a valid placement")
    return ("ok", None)


SUITES = {
    "bf": dict(fmt="bf", peers=(), about="formulas: n-queens, 5-10 MB files, exactly-one sets, equivalence chains",
               instances=lambda ctx: generated(ctx.folder("bf"), False)),
    "bf-large": dict(fmt="bf", peers=(), about="formulas: the bf suite with 25-50 MB files and deeper chains",
                     instances=lambda ctx: generated(ctx.folder("bf-large"), True)),
}
CHECK = {"bf": check_bf}
