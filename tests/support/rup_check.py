#!/usr/bin/env python3
"""An independent reverse-unit-propagation (RUP) checker for certificates.

    rup_check.py INPUT.cnf CERTIFICATE

A certificate is a sequence of clauses, one per line, each as DIMACS
literals ending with 0. It refutes the input when every line follows by
unit propagation from the input plus the lines before it (assume every
literal of the line false; propagation must reach a conflict) and the last
line is the empty clause "0". Lines that do not start with a number (the
solver's "c" and "s" lines, when a whole output is given) are skipped.

Written from the definition only, with plain two-watched-literal
propagation, so that it shares nothing with the solver it checks.
"""

import sys

import pvtest


class Rup:
    """Clauses with two watched literals and a root assignment."""

    def __init__(self):
        self.value = {}        # variable -> bool, the root assignment and a check's
        self.trail = []        # assigned literals, in order
        self.watches = {}      # literal -> clauses watching it
        self.root_conflict = False

    def val(self, lit):
        v = self.value.get(abs(lit))
        if v is None:
            return None
        return v if lit > 0 else not v

    def assign(self, lit):
        self.value[abs(lit)] = lit > 0
        self.trail.append(lit)

    def propagate(self, start):
        """Propagates the trail from `start`; True on a conflict."""
        i = start
        while i < len(self.trail):
            false_lit = -self.trail[i]
            i += 1
            ws = self.watches.get(false_lit, [])
            keep = []
            conflict = False
            for k, c in enumerate(ws):
                if conflict:
                    keep.append(c)
                    continue
                if c[0] == false_lit:
                    c[0], c[1] = c[1], c[0]
                if self.val(c[0]) is True:
                    keep.append(c)
                    continue
                for j in range(2, len(c)):
                    if self.val(c[j]) is not False:
                        c[1], c[j] = c[j], c[1]
                        self.watches.setdefault(c[1], []).append(c)
                        break
                else:
                    keep.append(c)
                    if self.val(c[0]) is False:
                        conflict = True
                    else:
                        self.assign(c[0])
            self.watches[false_lit] = keep
            if conflict:
                return True
        return False

    def undo(self, length):
        while len(self.trail) > length:
            del self.value[abs(self.trail.pop())]

    def add(self, lits):
        """Adds a clause for good (an input clause or a checked line)."""
        if self.root_conflict:
            return
        c = []
        for l in lits:
            if -l in c:
                return  # tautology
            if l not in c:
                c.append(l)
        # Watch non-false literals first.
        c.sort(key=lambda l: self.val(l) is False)
        if not c or self.val(c[0]) is False:
            self.root_conflict = True
            return
        if len(c) == 1 or self.val(c[1]) is False:
            if self.val(c[0]) is None:
                start = len(self.trail)
                self.assign(c[0])
                if self.propagate(start):
                    self.root_conflict = True
            if len(c) == 1:
                return
        self.watches.setdefault(c[0], []).append(c)
        self.watches.setdefault(c[1], []).append(c)

    def implied(self, lits):
        """Whether the clause follows by unit propagation."""
        if self.root_conflict:
            return True
        start = len(self.trail)
        for l in lits:
            v = self.val(l)
            if v is True:
                self.undo(start)
                return True
            if v is None:
                self.assign(-l)
        conflict = self.propagate(start)
        self.undo(start)
        return conflict


def certificate_lines(text):
    """The clause lines of a certificate (or of a whole solver output)."""
    out = []
    for line in text.splitlines():
        fields = line.split()
        if not fields or not fields[0].lstrip("-").isdigit():
            continue
        out.append([int(x) for x in fields])
    return out


def check(clauses, lines):
    """(True, "") when `lines` refute `clauses`, else (False, reason)."""
    rup = Rup()
    for c in clauses:
        rup.add(c)
    if not lines:
        return False, "empty certificate"
    for n, line in enumerate(lines, 1):
        if not line or line[-1] != 0 or 0 in line[:-1]:
            return False, f"line {n} is not a clause ending with 0: {line}"
        lits = line[:-1]
        if not rup.implied(lits):
            return False, f"line {n} does not follow by unit propagation: {line}"
        if not lits:
            if n != len(lines):
                return False, f"empty clause at line {n} before the end"
            return True, ""
        rup.add(lits)
    return False, "certificate does not end with the empty clause"


def refuted_by_units(clauses):
    """Whether unit propagation over `clauses` alone reaches a conflict (a
    problem found unsatisfiable before any search, whose certificate is
    empty)."""
    rup = Rup()
    for c in clauses:
        rup.add(c)
    return rup.root_conflict


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        _, clauses = pvtest.parse_dimacs(f.read())
    with open(sys.argv[2]) as f:
        lines = certificate_lines(f.read())
    ok, why = check(clauses, lines)
    print("VERIFIED" if ok else "NOT VERIFIED: " + why)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
