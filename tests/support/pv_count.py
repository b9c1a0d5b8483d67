"""Exact model counts for instances of up to about 22 variables, by brute
force over truth tables.

Every assignment of n variables is one bit of a 2^n-bit integer (bit a is
the assignment whose variable v is bit v-1 of a); a literal, a clause or a
constraint is the integer of the assignments that make it true, and a
problem's count is the popcount of the AND of its constraints. That checks
every assignment, as the plain brute force does, a few thousand times
faster, which makes instances with conflicts and learning (20 variables and
up) affordable in a test.
"""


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
