"""Model counts the tests and the benchmark trust: exact counts for
instances of up to about 22 variables by brute force over truth tables,
formula families whose counts have a closed form, and random PB
constraints for counting tests.

Every assignment of n variables is one bit of a 2^n-bit integer (bit a is
the assignment whose variable v is bit v-1 of a); a literal, a clause or a
constraint is the integer of the assignments that make it true, and a
problem's count is the popcount of the AND of its constraints. That checks
every assignment, as the plain brute force does, a few thousand times
faster, which makes instances with conflicts and learning (20 variables and
up) affordable in a test.
"""

import math

import pv_opb
import pvtest
from pvtest import at_most_one


def _tables(n):
    size = 1 << n
    full = (1 << size) - 1
    tables = []
    for v in range(n):
        half = 1 << v
        pattern, length = ((1 << half) - 1) << half, 2 * half
        while length < size:
            pattern |= pattern << length
            length *= 2
        tables.append(pattern)
    return tables, full


class TruthTables:
    def __init__(self, n):
        self.n = n
        self.tables, self.full = _tables(n)

    def lit(self, l):
        t = self.tables[abs(l) - 1]
        return t if l > 0 else self.full ^ t

    def clause(self, c):
        out = 0
        for l in c:
            out |= self.lit(l)
        return out

    def pb(self, terms, op, bound):
        """Assignments where the weights of the true literals add up to at
        least `bound` (op ">=") or exactly to it (op "="). Weights may be
        negative; memoised on (term index, what is still needed)."""
        memo = {}
        # The most the terms from i on can still add, and the least.
        hi = [0] * (len(terms) + 1)
        lo = [0] * (len(terms) + 1)
        for i in range(len(terms) - 1, -1, -1):
            w = terms[i][0]
            hi[i] = hi[i + 1] + max(w, 0)
            lo[i] = lo[i + 1] + min(w, 0)

        def go(i, need):
            if op == ">=":
                if lo[i] >= need:
                    return self.full
                if hi[i] < need:
                    return 0
            elif need < lo[i] or need > hi[i]:
                return 0
            if i == len(terms):
                return self.full  # need == 0 here for "="
            key = (i, need)
            if key not in memo:
                w, l = terms[i]
                t = self.lit(l)
                memo[key] = (t & go(i + 1, need - w)) | ((self.full ^ t) & go(i + 1, need))
            return memo[key]

        return go(0, bound)


def count_cnf(n, clauses):
    tt = TruthTables(n)
    acc = tt.full
    for c in clauses:
        acc &= tt.clause(c)
        if not acc:
            break
    return acc.bit_count()


def count_pb(n, constraints):
    """Constraints as in pv_opb: (terms, op, bound), terms [(weight, lit)]."""
    tt = TruthTables(n)
    acc = tt.full
    for terms, op, bound in constraints:
        acc &= tt.pb(terms, op, bound)
        if not acc:
            break
    return acc.bit_count()


# ---------------------------------------------------------------- families
# Clauses over variables 1..n, as lists of signed integers.

def exactly_one(vs):
    return [list(vs)] + at_most_one(vs)


def exactly_one_rows(rows, cols):
    """r rows of exactly one of c: c^r models."""
    out = []
    for r in range(rows):
        out += exactly_one([r * cols + c + 1 for c in range(cols)])
    return out


def permutations(n):
    """n x n permutation matrices: n! models."""
    v = lambda r, c: r * n + c + 1  # noqa: E731
    out = []
    for r in range(n):
        out += exactly_one([v(r, c) for c in range(n)])
    for c in range(n):
        out += at_most_one([v(r, c) for r in range(n)])
    return out


def pigeons(p, h):
    """(nbvars, clauses): p pigeons in h holes, each pigeon in exactly one
    hole, no two in the same: h! / (h - p)! models."""
    n, clauses = pvtest.pigeon_hole(p, h)
    for i in range(p):
        clauses += at_most_one([i * h + j + 1 for j in range(h)])
    return n, clauses


def queens(n):
    """(nbvars, clauses): n queens on an n x n board, one per row, none
    attacking another; counted by QUEENS."""
    v = lambda r, c: r * n + c + 1  # noqa: E731
    lines = [[v(r, c) for c in range(n)] for r in range(n)]
    cells = [(r, c) for r in range(n) for c in range(n)]
    for i, (r1, c1) in enumerate(cells):
        for r2, c2 in cells[i + 1:]:
            if r1 == r2 or c1 == c2 or abs(r1 - r2) == abs(c1 - c2):
                lines.append([-v(r1, c1), -v(r2, c2)])
    return n * n, lines


QUEENS = {1: 1, 4: 2, 5: 10, 6: 4, 7: 40, 8: 92, 9: 352, 10: 724, 11: 2680, 12: 14200, 13: 73712}


def grid_edges(rows, cols):
    idx = lambda r, c: r * cols + c + 1  # noqa: E731
    edges = []
    for r in range(rows):
        for c in range(cols):
            if c + 1 < cols:
                edges.append((idx(r, c), idx(r, c + 1)))
            if r + 1 < rows:
                edges.append((idx(r, c), idx(r + 1, c)))
    return edges


def independent_sets(edges):
    return [[-a, -b] for a, b in edges]


def fibonacci(k):
    """Independent sets of a path of k - 2 vertices."""
    a, b = 0, 1
    for _ in range(k):
        a, b = b, a + b
    return a


def lucas(k):
    """Independent sets of a cycle of k vertices."""
    a, b = 2, 1
    for _ in range(k):
        a, b = b, a + b
    return a


def grid_independent_sets(rows, cols):
    """Transfer matrix over the independent subsets of the shorter side."""
    rows, cols = max(rows, cols), min(rows, cols)
    states = [s for s in range(1 << cols) if s & (s >> 1) == 0]
    ways = {s: 1 for s in states}
    for _ in range(rows - 1):
        ways = {t: sum(w for s, w in ways.items() if s & t == 0) for t in states}
    return sum(ways.values())


def window_count(n, k, r):
    """Assignments of n bits where every k consecutive bits hold at most r ones."""
    ways = {(): 1}
    for _ in range(n):
        nxt = {}
        for hist, w in ways.items():
            for b in (0, 1):
                full = hist + (b,)
                if len(full) >= k and sum(full[-k:]) > r:
                    continue
                h = full[-(k - 1):] if k > 1 else ()
                nxt[h] = nxt.get(h, 0) + w
        ways = nxt
    return sum(ways.values())


def arrangements(h, p):
    return math.factorial(h) // math.factorial(h - p)


# ---------------------------------------------------------------- OPB

def opb_named(nbvars, cons):
    """OPB text of constraints (terms, op, bound), terms [(weight, lit)],
    with a last row that names every variable, so that every tool counts
    over all of them."""
    lines = ["* #variable= %d #constraint= %d\n" % (nbvars, len(cons) + 1)]
    for terms, op, bound in cons:
        lines.append(" ".join("%+d %sx%d" % (w, "~" if l < 0 else "", abs(l)) for w, l in terms)
                     + " %s %d ;\n" % (op, bound))
    lines.append(" ".join("+1 x%d" % v for v in range(1, nbvars + 1)) + " >= 0 ;\n")
    return "".join(lines)


def random_pb(rng, n, sizes, wmax, card, eq, most):
    """One random constraint (terms, op, bound) over variables 1..n: a
    cardinality constraint with probability `card`, else weights 1..wmax;
    with probability `eq` an "=" that some assignment meets, else ">=" with
    a bound up to most[0]/most[1] of the weight (eq 0 draws nothing)."""
    vs = rng.sample(range(1, n + 1), rng.randint(*sizes))
    is_card = rng.random() < card
    terms = [(1 if is_card else rng.randint(1, wmax), v if rng.random() < 0.5 else -v) for v in vs]
    total = sum(w for w, _ in terms)
    if eq and rng.random() < eq:
        model = {v: rng.random() < 0.5 for v in range(1, n + 1)}
        return terms, "=", pv_opb.lhs(terms, model)
    return terms, ">=", rng.randint(1, max(1, total * most[0] // most[1]))
