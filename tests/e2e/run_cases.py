#!/usr/bin/env python3
"""Runs a table of end-to-end cases against the parvel binary.

    run_cases.py PARVEL TABLE.toml [-k SUBSTRING] [-j JOBS]

Each [[case]] of the table runs parvel once in a fresh temporary directory
and compares its standard output, standard error and exit status exactly.

Keys of a case:
  name          unique within the table; printed when the case fails
  args          the command-line arguments; "{file}" becomes the value of `file`
  file          name of the fixture written into the directory (the cwd)
  input         the fixture's content as text, or
  input_hex     the fixture's bytes in hexadecimal ("70 20 63 ..."), or
  copy          a path under tests/e2e/fixtures/ to copy as the fixture, or
  input_parts   a list of [text, count] pairs, the texts repeated and joined
                (for large fixtures: [["p", 1], [" ", 70000], ["cnf 1 1\n", 1]])
  compress      "gzip", "xz" or "bzip2": the fixture is written compressed
  flip_byte     offset of a fixture byte to invert (negative: from the end),
                after compression, for corrupt files
  cut_bytes     number of bytes to drop from the end of the fixture, after
                compression, for truncated files
  files         optional table {name = content} of further files to write
  dirs          optional list of directories to create
  stdout        the exact expected standard output, or
  stdout_regex  a regular expression the whole standard output must match, or
  stdout_interleaved  a list of texts: the standard output must be their lines
                merged in some order that keeps each text's own line order
                (for output written by two tasks at once, such as the progress
                table and the certificate lines, which may interleave)
  stdout_after  with stdout_interleaved: the exact text that must follow the
                merged lines (what is printed once both tasks have ended)
  stderr        the exact expected standard error, or stderr_regex
  exit          the expected exit status
  argv0         argument zero as parvel sees it (default "parvel"), since the
                usage texts print it
  timeout       seconds before the case counts as failed (default 30)
  limit_as_mb   address-space limit for the run, in MiB (such cases are
                skipped for sanitizer builds, whose shadow memory needs
                terabytes of address space)
  verify_model  true: the "v" line must be a model of the .cnf fixture
  verify_certificate  true: the lines of the standard output that start
                with a literal or 0 are a certificate: each must be a clause
                ("-3 1 0"), follow by reverse unit propagation from the .cnf
                fixture and the lines before it, and the empty clause "0"
                must come last exactly when the answer is UNSATISFIABLE. The
                standard output is compared with these lines taken out, so
                that a case fixes what the output must hold besides them
                and leaves open which lemmas the search derives.

A top-level [define] table names texts that cases use as "${name}" inside
stdout, stderr and input (the usage text, say, which many cases print).

A stream or status that a case does not name must be empty, or 0: output
nobody expected is a failure, and so is a run that prints nothing when the
case expects something. The closing line is "N passed, N failed"; the exit
status is 1 when any case failed or the table has none.
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import tomllib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import pvtest  # noqa: E402
import rup_check  # noqa: E402
from case_table import apply_defines, fixture_bytes  # noqa: E402

KNOWN_KEYS = {
    "name", "args", "file", "input", "input_hex", "copy", "files", "dirs", "stdout",
    "stdout_regex", "stderr", "stderr_regex", "exit", "argv0", "timeout", "limit_as_mb",
    "verify_model", "input_parts", "stdout_interleaved", "stdout_after", "compress", "flip_byte",
    "cut_bytes", "verify_certificate",
}


def table_errors(cases):
    """Mistakes in the table itself, reported before anything runs."""
    errors, seen = [], set()
    for i, case in enumerate(cases):
        name = case.get("name")
        if not name:
            errors.append(f"case #{i + 1} has no name")
            continue
        if name in seen:
            errors.append(f"duplicate case name {name!r}")
        seen.add(name)
        unknown = set(case) - KNOWN_KEYS
        if unknown:
            errors.append(f"{name!r}: unknown keys {sorted(unknown)}")
        sources = [k for k in ("input", "input_hex", "copy", "input_parts") if k in case]
        if len(sources) > 1:
            errors.append(f"{name!r}: give only one of input, input_hex, copy, input_parts")
        if sources and "file" not in case:
            errors.append(f"{name!r}: {sources[0]} without file")
        for stream in ("stdout", "stderr"):
            if stream in case and stream + "_regex" in case:
                errors.append(f"{name!r}: both {stream} and {stream}_regex")
        if "stdout_interleaved" in case and ("stdout" in case or "stdout_regex" in case):
            errors.append(f"{name!r}: stdout_interleaved with stdout or stdout_regex")
    return errors


# Sets the address-space limit, then becomes parvel. A preexec_fn would do
# the same but is unsafe with the runner's threads.
LIMIT_WRAPPER = (
    "import os, resource, sys\n"
    "limit = int(sys.argv[1]) * 1024 * 1024\n"
    "resource.setrlimit(resource.RLIMIT_AS, (limit, limit))\n"
    "os.execv(sys.argv[2], sys.argv[3:])\n"
)


def command(parvel, case, args):
    """(argv, executable) for subprocess: argument zero is the case's argv0."""
    argv = [case.get("argv0", "parvel")] + args
    if "limit_as_mb" in case:
        return [sys.executable, "-c", LIMIT_WRAPPER, str(case["limit_as_mb"]), parvel] + argv, sys.executable
    return argv, parvel


def show(label, text):
    return f"  {label}:\n" + "".join(f"    | {line}\n" for line in text.split("\n")) + f"    (repr {text!r})\n"


def is_interleaving(actual, texts):
    """Whether the lines of `actual` are the lines of `texts` merged, each
    text's lines kept in their order. Searches over how many lines of each
    text have been matched, so equal lines in two texts cannot mislead it."""
    want = [t.splitlines(keepends=True) for t in texts]
    got = actual.splitlines(keepends=True)
    if len(got) != sum(len(w) for w in want):
        return False
    states = {tuple(0 for _ in want)}
    for line in got:
        states = {s[:k] + (s[k] + 1,) + s[k + 1:]
                  for s in states for k, w in enumerate(want)
                  if s[k] < len(w) and w[s[k]] == line}
        if not states:
            return False
    return True


def check_stream(case, stream, actual, problems):
    if stream + "_interleaved" in case:
        texts = case[stream + "_interleaved"]
        after = case.get(stream + "_after", "")
        if not actual.endswith(after) or not is_interleaving(actual[:len(actual) - len(after)], texts):
            problems.append(f"{stream} is not an interleaving of the expected texts\n"
                            + "".join(show(f"text {i + 1}", t) for i, t in enumerate(texts))
                            + (show("then", after) if after else "")
                            + show("actual", actual))
        return
    if stream + "_regex" in case:
        if not re.fullmatch(case[stream + "_regex"], actual, re.DOTALL):
            problems.append(f"{stream} does not match /{case[stream + '_regex']}/\n" + show("actual", actual))
        return
    expected = case.get(stream, "")
    if actual != expected:
        problems.append(f"{stream} differs\n" + show("expected", expected) + show("actual", actual))


def verify_model(text, stdout, problems):
    nbvars, clauses = pvtest.parse_dimacs(text)
    out = pvtest.parse_output(stdout)
    if out["s"] != "SATISFIABLE":
        problems.append(f"verify_model: answer is {out['s']!r}, not SATISFIABLE")
        return
    try:
        model = pvtest.dimacs_model(out["v"])
    except (AssertionError, ValueError) as e:
        problems.append(f"verify_model: bad model line: {e}")
        return
    if len(model) != nbvars:
        problems.append(f"verify_model: {len(model)} values for {nbvars} variables")
    if not pvtest.cnf_sat(clauses, model):
        problems.append("verify_model: the model falsifies a clause")


CLAUSE_LINE = re.compile(r"(-?[1-9][0-9]* )*0")


def split_certificate(stdout):
    """(the certificate lines, the rest of the output)."""
    cert, rest = [], []
    for line in stdout.splitlines(keepends=True):
        (cert if line[:1] == "-" or line[:1].isdigit() else rest).append(line)
    return cert, "".join(rest)


def verify_certificate(text, cert, rest, problems):
    for line in cert:
        if not CLAUSE_LINE.fullmatch(line.rstrip("\n")):
            problems.append(f"verify_certificate: not a clause line: {line!r}")
            return
    lines = [[int(x) for x in line.split()] for line in cert]
    _, clauses = pvtest.parse_dimacs(text)
    unsat = pvtest.parse_output(rest)["s"] == "UNSATISFIABLE"
    if unsat:
        ok, why = rup_check.check(clauses, lines)
        if not ok and not (not lines and rup_check.refuted_by_units(clauses)):
            problems.append(f"verify_certificate: {why}")
        return
    rup = rup_check.Rup()
    for c in clauses:
        rup.add(c)
    for n, line in enumerate(lines, 1):
        if line == [0]:
            problems.append(f"verify_certificate: empty clause at line {n} of a certificate without refutation")
            return
        if not rup.implied(line[:-1]):
            problems.append(f"verify_certificate: line {n} does not follow by unit propagation: {line}")
            return
        rup.add(line[:-1])


def run_case(parvel, case):
    """Returns a list of problems, empty when the case passed."""
    problems = []
    with tempfile.TemporaryDirectory(prefix="pv-e2e-") as tmp:
        for d in case.get("dirs", []):
            os.makedirs(os.path.join(tmp, d), exist_ok=True)
        data = fixture_bytes(case)
        if data is not None:
            with open(os.path.join(tmp, case["file"]), "wb") as f:
                f.write(data)
        for name, content in case.get("files", {}).items():
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(content.encode("utf-8"))
        args = [a.replace("{file}", case.get("file", "")) for a in case.get("args", [])]
        try:
            argv, executable = command(parvel, case, args)
            p = subprocess.run(argv, executable=executable, cwd=tmp, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=case.get("timeout", 30))
        except subprocess.TimeoutExpired:
            return [f"timed out after {case.get('timeout', 30)} s"]
    stdout = p.stdout.decode("utf-8", "surrogateescape")
    stderr = p.stderr.decode("utf-8", "surrogateescape")
    text = None
    if data is not None:
        # Models and certificates are checked against the text before any
        # compression.
        text = fixture_bytes({k: v for k, v in case.items() if k not in ("compress", "flip_byte", "cut_bytes")})
        text = text.decode("utf-8", "surrogateescape")
    if case.get("verify_certificate") and text is not None:
        cert, stdout = split_certificate(stdout)
        verify_certificate(text, cert, stdout, problems)
    check_stream(case, "stdout", stdout, problems)
    check_stream(case, "stderr", stderr, problems)
    want_exit = case.get("exit", 0)
    if p.returncode != want_exit:
        problems.append(f"exit status {p.returncode}, expected {want_exit}")
    if case.get("verify_model") and text is not None:
        verify_model(text, stdout, problems)
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("parvel")
    ap.add_argument("table")
    ap.add_argument("-k", default="", help="run only the cases whose name contains this text")
    ap.add_argument("-j", type=int, default=min(8, os.cpu_count() or 1))
    opts = ap.parse_args()
    parvel = os.path.abspath(opts.parvel)
    if not (os.path.isfile(parvel) and os.access(parvel, os.X_OK)):
        sys.exit(f"{parvel}: not an executable file")
    with open(opts.table, "rb") as f:
        table = tomllib.load(f)
    cases = table.get("case", [])
    errors = table_errors(cases)
    errors += apply_defines(table.get("define", {}), cases)
    if errors:
        for e in errors:
            print(f"{opts.table}: {e}")
        print("0 passed, 1 failed")
        sys.exit(1)
    cases = [c for c in cases if opts.k in c["name"]]
    limited = []
    if pvtest.sanitized(parvel):
        limited = [c for c in cases if "limit_as_mb" in c]
        for c in limited:
            print(f"skipped under a sanitizer: {c['name']}")
        cases = [c for c in cases if "limit_as_mb" not in c]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.j)) as pool:
        results = list(pool.map(lambda c: (c, run_case(parvel, c)), cases))
    failed = 0
    for case, problems in results:
        if problems:
            failed += 1
            args = " ".join(case.get("args", []))
            print(f"FAIL: {case['name']}  (parvel {args})")
            for p in problems:
                print("  " + p.rstrip("\n").replace("\n", "\n  "))
    print(f"{len(results) - failed} passed, {failed} failed")
    sys.exit(1 if failed or not (results or limited) else 0)


if __name__ == "__main__":
    main()
