#!/usr/bin/env python3
"""The formula mode on generated inputs too large for a case table.

Nesting a million levels deep in every form the grammar allows (formulas
joined by ";", chains of "&", "|", "->", nested parentheses, runs of "^")
must be solved, not crash on a call stack; an error a million levels deep
still names its position. Inputs whose translation cannot fit (a chain of
equivalences, which grows about 2^k-fold, and an exactly-one set of 10^5
names, whose auxiliary names grow faster than the set) must fail with one
clear message and status 1, not be killed.

    test_bf_deep.py --parvel PATH
"""

import os
import resource
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
import pv_bf  # noqa: E402
import pvtest  # noqa: E402

N = 1000000


def run(parvel, tmp, source, limit_mb=None, timeout=300):
    path = os.path.join(tmp, "x.bf")
    with open(path, "w", encoding="utf-8") as f:
        f.write(source)

    def limit():
        if limit_mb:
            resource.setrlimit(resource.RLIMIT_AS, (limit_mb << 20, limit_mb << 20))

    p = subprocess.run([parvel, "x.bf"], cwd=tmp, capture_output=True, timeout=timeout,
                       stdin=subprocess.DEVNULL, preexec_fn=limit)
    return p.stdout.decode("utf-8", "surrogateescape"), p.stderr.decode("utf-8", "surrogateescape"), p.returncode


def main():
    parvel = pvtest.parvel_from_argv()
    tally = pvtest.Tally()
    sat = "c solving x.bf\nSATISFIABLE\n"
    unsat = "c solving x.bf\nUNSATISFIABLE\n"
    answers = [
        ("a million formulas joined by ;", "a;" * N + "^b\n", sat + "a: true\nb: false\n"),
        ("a chain of a million &", "a & " * N + "^b\n", sat + "a: true\nb: false\n"),
        ("a chain of a million |", "(" + "a | " * N + "b); ^a\n", sat + "a: false\nb: true\n"),
        ("a chain of a million ->", "a -> " * N + "b; a; ^b\n", unsat),
        ("a million nested parentheses", "(" * N + "a" + ")" * N + "\n", sat + "a: true\n"),
        ("an even run of ^", "^" * (2 * N) + "a\n", sat + "a: true\n"),
        ("an odd run of ^", "^" * (2 * N + 1) + "a\n", sat + "a: false\n"),
        ("a name of a thousand digits", "9" * 1000 + " & ^0x" + "f" * 1000 + "\n",
         sat + "0x" + "f" * 1000 + ": false\n" + "9" * 1000 + ": true\n"),
    ]
    with tempfile.TemporaryDirectory(prefix="pv-bf-deep-") as tmp:
        for name, source, expected in answers:
            out, err, status = run(parvel, tmp, source)
            tally.check((out, err, status) == (expected, "", 0),
                        "%s: status %d, stdout %r, stderr %r" % (name, status, out[:200], err[:300]))

        out, err, status = run(parvel, tmp, "(" * N + "a" + ")" * (N - 1))
        want = ("could not parse formula: could not parse formula in \"x.bf\": expected closing parenthesis, "
                "found EOF at <input>:1:%d\n" % (2 * N + 1))
        tally.check((err, status) == (want, 1), "unclosed parenthesis a million deep: %d %r" % (status, err))

        # An exactly-one set of a thousand names is solved; one of 10^5
        # would need about 5.5e11 bytes of auxiliary names.
        names = ["v%d" % i for i in range(1000)]
        out, err, status = run(parvel, tmp, "{" + ", ".join(names) + "}; ^v0\n")
        try:
            kind, model = pv_bf.answer(out)
            ok = kind == "SATISFIABLE" and sum(model[v] for v in names) == 1 and not model["v0"]
        except (ValueError, KeyError):
            ok = False
        tally.check(ok and status == 0 and err == "", "set of 1000 names: status %d, stderr %r" % (status, err))
        names = ["v%d" % i for i in range(100000)]
        source = "{" + ", ".join(names) + "}\n"
        out, err, status = run(parvel, tmp, source)
        want = ("could not parse formula: could not parse formula in \"x.bf\": exactly-one set of 100000 names at "
                "<input>:1:%d is too large: its auxiliary names would take 549887478029 bytes, more than the "
                "2147483648 left\n" % len(source))
        tally.check((out, err, status) == ("c solving x.bf\n", want, 1), "set of 10^5 names: %d %r" % (status, err))

        # Equivalences nested 23 deep: the clauses would need more literals
        # than the translation allows (22 deep still solves, in about 4 GB).
        source = " = ".join("x%d" % i for i in range(24)) + "\n"
        out, err, status = run(parvel, tmp, source)
        want = ("could not parse formula: could not translate formula in \"x.bf\": formula too large: its clauses "
                "need more than 268435456 literals\n")
        tally.check((out, err, status) == ("c solving x.bf\n", want, 1), "23 nested equivalences: %d %r" % (status, err))

        # Under an address-space limit the same input runs out of memory
        # first, and says so.
        if not pvtest.sanitized(parvel):
            out, err, status = run(parvel, tmp, source, limit_mb=512)
            want = "could not parse formula: could not translate formula in \"x.bf\": out of memory\n"
            tally.check((out, err, status) == ("c solving x.bf\n", want, 1),
                        "23 nested equivalences in 512 MiB: %d %r" % (status, err))
    tally.finish()


if __name__ == "__main__":
    main()
