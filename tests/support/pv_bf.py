"""Helpers for the formula-mode tests: random formula trees, their text in
the formula language, their truth value, and the mode's answer.

A tree is a tuple: ("var", name), ("not", f), ("and", f, g), ("or", f, g),
("imp", f, g), ("eq", f, g) or ("one", [names]) for an exactly-one set.
"""

import itertools

# Binding strength of each operator in the language, loosest first; the
# binary ones are right-associative.
LEVEL = {"eq": 2, "imp": 3, "or": 4, "and": 5, "not": 6, "var": 7, "one": 7}
SYMBOL = {"eq": " = ", "imp": " -> ", "or": " | ", "and": " & "}

# Names of every token kind; "if" is a name outside braces only.
NAMES = ["a", "b", "x1", "_y", "Z", "\u00e9t\u00e9", "42", "1.5e3", "0x1F", "'c'", "\"s t\"", "`r`", "if", "-"]
SET_NAMES = [n for n in NAMES if n != "if"]


def random_tree(rng, names, depth):
    if depth <= 0 or rng.random() < 0.2:
        if rng.random() < 0.1:
            k = rng.randint(1, 7)
            return ("one", [rng.choice([n for n in names if n in SET_NAMES] or ["a"]) for _ in range(k)])
        return ("var", rng.choice(names))
    op = rng.choice(["not", "and", "and", "or", "or", "imp", "eq"])
    if op == "not":
        return ("not", random_tree(rng, names, depth - 1))
    return (op, random_tree(rng, names, depth - 1), random_tree(rng, names, depth - 1))


def text(tree, rng=None, extra_parens=0.0):
    """The tree in the formula language, with the parentheses precedence
    needs and, with `rng`, some more at random."""
    kind = tree[0]
    if kind == "var":
        out, level = tree[1], 7
    elif kind == "one":
        out, level = "{" + ", ".join(tree[1]) + "}", 7
    elif kind == "not":
        out, level = "^" + wrap(tree[1], 6, rng, extra_parens), 6
    else:
        lv = LEVEL[kind]
        out = wrap(tree[1], lv + 1, rng, extra_parens) + SYMBOL[kind] + wrap(tree[2], lv, rng, extra_parens)
        level = lv
    return out, level


def wrap(tree, min_level, rng, extra_parens):
    out, level = text(tree, rng, extra_parens)
    if level < min_level or (rng is not None and rng.random() < extra_parens):
        return "(" + out + ")"
    return out


def program(trees, rng=None, extra_parens=0.0):
    """Top-level formulas joined by ";" (their conjunction)."""
    return ";\n".join(text(t, rng, extra_parens)[0] for t in trees) + "\n"


def evaluate(tree, model):
    kind = tree[0]
    if kind == "var":
        return model[tree[1]]
    if kind == "one":
        return sum(model[n] for n in tree[1]) == 1
    if kind == "not":
        return not evaluate(tree[1], model)
    a = evaluate(tree[1], model)
    if kind == "and":
        return a and evaluate(tree[2], model)
    if kind == "or":
        return a or evaluate(tree[2], model)
    if kind == "imp":
        return (not a) or evaluate(tree[2], model)
    return a == evaluate(tree[2], model)


def names_of(tree, out=None):
    out = set() if out is None else out
    if tree[0] == "var":
        out.add(tree[1])
    elif tree[0] == "one":
        out.update(tree[1])
    else:
        for sub in tree[1:]:
            names_of(sub, out)
    return out


def brute_force(trees):
    """A model of the conjunction over its names, or None."""
    names = sorted(set().union(*(names_of(t) for t in trees)))
    for bits in itertools.product([False, True], repeat=len(names)):
        model = dict(zip(names, bits))
        if all(evaluate(t, model) for t in trees):
            return model
    return None


def is_auxiliary(name):
    return name.startswith("line-") or name.startswith("col-")


def answer(stdout):
    """("SATISFIABLE", {name: bool}) or ("UNSATISFIABLE", None) from the
    mode's output; raises ValueError on anything else."""
    lines = stdout.split("\n")
    if not lines or not lines[0].startswith("c solving "):
        raise ValueError("no solving line")
    if lines[1:] == ["UNSATISFIABLE", ""]:
        return "UNSATISFIABLE", None
    if lines[1] != "SATISFIABLE" or lines[-1] != "":
        raise ValueError("no answer line")
    model, previous = {}, None
    for line in lines[2:-1]:
        name, sep, value = line.rpartition(": ")
        if not sep or value not in ("true", "false"):
            raise ValueError("bad value line %r" % line)
        if previous is not None and name.encode("utf-8", "surrogateescape") <= previous:
            raise ValueError("names not in byte order at %r" % line)
        previous = name.encode("utf-8", "surrogateescape")
        model[name] = value == "true"
    return "SATISFIABLE", model
