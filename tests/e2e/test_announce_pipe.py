"""Lines that announce progress reach a pipe while the search runs.

Standard output is a pipe here, as under `parvel f.cnf | tee log` (and
once a regular file), so the C library buffers it fully unless parvel
flushes. Each case starts parvel on
an instance that runs far longer than the test waits (n + 1 pigeons into n
holes, which clause learning cannot refute quickly), reads its output line
by line until the expected announcements have come, checks that parvel was
still running when the last of them arrived (so they were written during
the search, not at exit), and kills it. The wait is generous: it bounds a
broken run, it does not measure speed.
"""

import os
import re
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
import pvtest  # noqa: E402

WAIT = 30.0
RULE = "c " + "=" * 86


def fixtures(tmp):
    nbvars, clauses = pvtest.pigeon_hole(12, 11)
    files = {"php.cnf": pvtest.dimacs_text(nbvars, clauses)}
    files["php.opb"] = "min: +1 x1 ;\n" + "".join(
        " ".join(("+1 x%d" % l) if l > 0 else ("+1 ~x%d" % -l) for l in c) + " >= 1 ;\n" for c in clauses)
    files["php.wcnf"] = "p wcnf %d %d 1000\n%s1 -1 0\n" % (
        nbvars, len(clauses) + 1, "".join("1000 " + " ".join(map(str, c)) + " 0\n" for c in clauses))
    files["php.bf"] = ";\n".join(" | ".join(("x%d" % l) if l > 0 else ("^x%d" % -l) for l in c)
                                   for c in clauses) + "\n"
    for name, text in files.items():
        with open(os.path.join(tmp, name), "w") as f:
            f.write(text)


# (arguments, the lines expected first: exact texts or compiled patterns)
CASES = [
    (["php.cnf"], ["c solving php.cnf"]),
    (["-verbose", "php.cnf"], [
        "c solving php.cnf", RULE, re.compile(r"c \| Number of non-unit clauses : +\d+ +\|"),
        re.compile(r"c \| Number of variables +: +\d+ +\|"), RULE,
        re.compile(r"c \| Restarts \|.*"), RULE, re.compile(r"c \| +\d+ \| +\d+ \|.*"),
    ]),
    (["-certified", "php.cnf"], ["c solving php.cnf"]),
    (["-count", "php.cnf"], ["c solving php.cnf"]),
    (["php.opb"], ["c solving php.opb"]),
    (["php.wcnf"], ["c solving php.wcnf"]),
    (["php.bf"], ["c solving php.bf"]),
]


def matches(expected, line):
    return expected.fullmatch(line) is not None if isinstance(expected, re.Pattern) else expected == line


def run_case(parvel, tmp, args, expected):
    """None when the expected lines came while parvel ran, else what failed."""
    proc = subprocess.Popen([parvel] + args, cwd=tmp, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL)
    lines, state = [], {}
    done = threading.Event()

    def read():
        for raw in iter(proc.stdout.readline, b""):
            line = raw.decode(errors="replace").rstrip("\n")
            lines.append(line)
            k = len(lines)
            if k <= len(expected) and not matches(expected[k - 1], line):
                state["wrong"] = k
                break
            if k == len(expected):
                state["running"] = proc.poll() is None
                break
        done.set()

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    done.wait(WAIT)
    proc.kill()
    proc.wait()
    reader.join(5)
    proc.stdout.close()
    if "wrong" in state:
        return "line %d is %r" % (state["wrong"], lines[-1])
    if "running" not in state:
        return "only %r within %gs" % (lines, WAIT)
    if not state["running"]:
        return "parvel had ended when its lines came: %r" % lines
    return None


def run_into_file(parvel, tmp, args, first):
    """The same with standard output into a regular file, which the C
    library buffers fully as well: `first` must be in it while parvel runs."""
    path = os.path.join(tmp, "out.txt")
    with open(path, "wb") as out:
        proc = subprocess.Popen([parvel] + args, cwd=tmp, stdout=out, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline and proc.poll() is None:
            with open(path, "rb") as f:
                text = f.read().decode(errors="replace")
            if text.startswith(first + "\n"):
                return None if proc.poll() is None else "parvel had ended when its line came"
            time.sleep(0.05)
        return "file holds %r" % open(path, "rb").read()[:200]
    finally:
        proc.kill()
        proc.wait()


def main():
    parvel = pvtest.parvel_from_argv()
    tally = pvtest.Tally()
    with tempfile.TemporaryDirectory(prefix="pv-announce-") as tmp:
        fixtures(tmp)
        for args, expected in CASES:
            problem = run_case(parvel, tmp, args, expected)
            tally.check(problem is None, "%s: %s" % (" ".join(args), problem))
        problem = run_into_file(parvel, tmp, ["php.cnf"], "c solving php.cnf")
        tally.check(problem is None, "php.cnf into a file: %s" % problem)
    tally.finish()


if __name__ == "__main__":
    main()
