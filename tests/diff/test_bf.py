#!/usr/bin/env python3
"""Randomised checks of the formula mode (fixed seed, bounded counts).

Random formulas over up to 12 names of every token kind are written in the
formula language with random extra parentheses, solved by parvel, and the
answer is checked: every reported model satisfies the formula and covers
exactly its names (plus the line and column variables of exactly-one sets),
and every UNSATISFIABLE agrees with brute force. Exactly-one sets of every
size from 1 to 30 have exactly one true member in every model, and one true
line and column variable of the top-level grid. Exactly-one sets whose
names hold "-" and join to the same text as other sets of the same formula
({1e-5, b, c, d, e} and {1e, 5, b, c, d, e}) are checked the same way.

    test_bf.py --parvel PATH [--seed N] [--count N]
"""

import argparse
import os
import random
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
import pv_bf  # noqa: E402
import pvtest  # noqa: E402


def solve(parvel, tmp, source):
    path = os.path.join(tmp, "f.bf")
    with open(path, "w", encoding="utf-8") as f:
        f.write(source)
    out, err, status = pvtest.run(parvel, ["f.bf"], cwd=tmp)
    return out, err, status


def check_answer(parvel, tmp, tally, what, trees, source, notes_ok):
    """Solves `source`, the program of `trees`, and checks the answer: a
    model covers exactly the formula's names (auxiliaries aside) and
    satisfies every tree; UNSATISFIABLE agrees with brute force. Standard
    error may hold only what `notes_ok` accepts. True when the answer was
    UNSATISFIABLE."""
    out, err, status = solve(parvel, tmp, source)
    if status != 0 or not notes_ok(err):
        tally.check(False, "%s: status %d, stderr %r" % (what, status, err))
        return False
    try:
        kind, model = pv_bf.answer(out)
    except ValueError as e:
        tally.check(False, "%s: %s in %r" % (what, e, out))
        return False
    used = set().union(*(pv_bf.names_of(t) for t in trees))
    if kind == "SATISFIABLE":
        user = {n for n in model if not pv_bf.is_auxiliary(n)}
        tally.check(user == used, "%s: reports %s, formula has %s" % (what, sorted(user), sorted(used)))
        if user == used:
            tally.check(all(pv_bf.evaluate(t, model) for t in trees), "%s: model %s falsifies it" % (what, model))
        return False
    witness = pv_bf.brute_force(trees)
    tally.check(witness is None, "%s: UNSATISFIABLE, but %s satisfies it" % (what, witness))
    return True


def random_formulas(parvel, tmp, rng, count, tally):
    nb_unsat = 0
    for i in range(count):
        names = rng.sample(pv_bf.NAMES, rng.randint(1, 12))
        trees = [pv_bf.random_tree(rng, names, rng.randint(1, 5)) for _ in range(rng.randint(1, 4))]
        source = pv_bf.program(trees, rng, 0.15)
        what = "formula #%d %r" % (i, source)
        nb_unsat += check_answer(parvel, tmp, tally, what, trees, source, lambda err: not err)
    return nb_unsat


# Numbers with a signed exponent, and the two tokens each one joins like:
# the first of those lacks its exponent's digits, which the tokenizer
# reports on standard error without failing the parse.
SPLITS = {"1e-5": ["1e", "5"], "0x1p-2": ["0x1p", "2"], "1.5e-3": ["1.5e", "3"], "1E-5": ["1E", "5"]}
LEXICAL_NOTE = re.compile(r"<input>:\d+:\d+: exponent has no digits")


def joining_sets(rng):
    """Two to four different exactly-one sets of five names or more that
    all join to the same text, some repeated, in random order."""
    while True:
        base = [rng.choice(list(SPLITS))] + rng.sample(["a", "b", "c", "-", "5", "x1"], rng.randint(3, 6))
        base += rng.sample(list(SPLITS), rng.randint(0, 2))
        rng.shuffle(base)
        variants = []
        for _ in range(8):
            v = []
            for name in base:
                v += SPLITS[name] if name in SPLITS and rng.random() < 0.5 else [name]
            if v not in variants:
                variants.append(v)
        if len(variants) >= 2:
            break
    sets = variants[:rng.randint(2, 4)]
    assert len({"-".join(v) for v in sets}) == 1
    return sets + rng.sample(sets, rng.randint(0, 1))


def tree_over(rng, sets, names, depth):
    if depth <= 0 or rng.random() < 0.25:
        if rng.random() < 0.4:
            return ("one", rng.choice(sets))
        return ("var", rng.choice(names))
    op = rng.choice(["not", "and", "or", "or", "imp", "eq"])
    if op == "not":
        return ("not", tree_over(rng, sets, names, depth - 1))
    return (op, tree_over(rng, sets, names, depth - 1), tree_over(rng, sets, names, depth - 1))


def sets_joining_alike(parvel, tmp, rng, count, tally):
    """Formulas over sets that join to the same text: each set in place
    (a conjunct, under a negation, in an equivalence), every answer
    checked by evaluation and brute force."""
    nb_unsat = 0
    for i in range(count):
        sets = joining_sets(rng)
        names = sorted(set().union(*(set(v) for v in sets)))
        trees = [("one", v) for v in sets if rng.random() < 0.5]
        trees += [tree_over(rng, sets, names, rng.randint(1, 3)) for _ in range(rng.randint(1, 3))]
        trees += [("var", n) if rng.random() < 0.5 else ("not", ("var", n))
                  for n in rng.sample(names, rng.randint(0, 3))]
        source = pv_bf.program(trees, rng, 0.1)
        what = "joined-alike formula #%d %r" % (i, source)
        nb_unsat += check_answer(parvel, tmp, tally, what, trees, source, lexical_notes_only)
    return nb_unsat


def lexical_notes_only(err):
    return all(LEXICAL_NOTE.fullmatch(line) for line in err.splitlines())


def exactly_one_sets(parvel, tmp, rng, tally):
    for n in range(1, 31):
        names = ["v%d" % i for i in range(n)]
        full = "-".join(names)
        for trial in range(3):
            # Forbid a random part of the set, never all of it.
            banned = rng.sample(names, rng.randint(0, n - 1))
            source = "{" + ", ".join(names) + "}" + "".join("; ^" + b for b in banned) + "\n"
            out, err, status = solve(parvel, tmp, source)
            what = "set of %d, %d banned" % (n, len(banned))
            try:
                kind, model = pv_bf.answer(out)
            except ValueError as e:
                tally.check(False, "%s: %s (%r %r)" % (what, e, out, err))
                continue
            if kind != "SATISFIABLE":
                tally.check(False, what + ": UNSATISFIABLE")
                continue
            true = [v for v in names if model.get(v)]
            tally.check(len(true) == 1 and true[0] not in banned, "%s: true members %s" % (what, true))
            if n >= 5:
                # The top level's own names; deeper levels join these.
                lines = [k for k in ("line-%d-%s" % (r, full) for r in range(n)) if k in model]
                cols = [k for k in ("col-%d-%s" % (c, full) for c in range(n)) if k in model]
                tally.check(sum(model[k] for k in lines) == 1 and sum(model[k] for k in cols) == 1,
                            "%s: top-level lines %s, columns %s" % (what, [model[k] for k in lines],
                                                                    [model[k] for k in cols]))
            else:
                tally.check(all(not pv_bf.is_auxiliary(k) for k in model), what + ": auxiliaries in a small set")
        # Every member forbidden: no model.
        source = "{" + ", ".join(names) + "}" + "".join("; ^" + v for v in names) + "\n"
        out, err, status = solve(parvel, tmp, source)
        tally.check(out.endswith("\nUNSATISFIABLE\n"), "set of %d, all banned: %r" % (n, out))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--parvel", required=True)
    ap.add_argument("--seed", type=int, default=20240607)
    ap.add_argument("--count", type=int, default=400)
    opts = ap.parse_args()
    parvel = os.path.abspath(opts.parvel)
    rng = random.Random(opts.seed)
    tally = pvtest.Tally()
    with tempfile.TemporaryDirectory(prefix="pv-bf-") as tmp:
        nb_unsat = random_formulas(parvel, tmp, rng, opts.count, tally)
        print("%d random formulas, %d unsatisfiable" % (opts.count, nb_unsat))
        exactly_one_sets(parvel, tmp, rng, tally)
        count = max(1, opts.count // 2)
        nb_unsat = sets_joining_alike(parvel, tmp, rng, count, tally)
        print("%d formulas over sets that join alike, %d unsatisfiable" % (count, nb_unsat))
    tally.finish()


if __name__ == "__main__":
    main()
