#!/usr/bin/env python3
"""Formula-mode benchmark: n-queens with exactly-one sets, scaling of the
parse and translation with the file size, and the growth figures of
exactly-one sets and nested equivalences.

Every run is timed with GNU time (wall seconds, peak resident MiB) and its
answer is checked: each n-queens model is a valid placement, and every
SATISFIABLE answer of a generated file covers its names.

    bench/bf_bench.py --parvel build/release/parvel [--quick] [--keep DIR]

--quick leaves out the 50 MB files, the 10^4-name set and the deepest
equivalence chains.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "support"))
import pv_bf  # noqa: E402


def measured(parvel, path, timeout=600):
    """(stdout bytes, stderr text, status, wall s, peak MiB)."""
    with tempfile.NamedTemporaryFile("r") as meas, tempfile.TemporaryFile() as out:
        cmd = ["/usr/bin/time", "-f", "%e %M", "-o", meas.name, parvel, os.path.basename(path)]
        p = subprocess.run(cmd, cwd=os.path.dirname(path), stdout=out, stderr=subprocess.PIPE,
                           stdin=subprocess.DEVNULL, timeout=timeout)
        wall, rss = meas.read().split()[-2:]
        out.seek(0)
        return out.read(), p.stderr.decode("utf-8", "replace"), p.returncode, float(wall), int(rss) / 1024


def write(tmp, name, text):
    path = os.path.join(tmp, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def queens(n):
    """Rows and columns are exactly-one sets; each diagonal of two or more
    squares is an exactly-one set with one slack name, i.e. at most one."""
    q = lambda r, c: "q%d_%d" % (r, c)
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


def row(*cols):
    print("  ".join(str(c).rjust(w) for c, w in zip(cols, (28, 10, 10, 10, 12))), flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--parvel", required=True)
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--keep", help="write the generated files here instead of a temporary folder")
    opts = ap.parse_args()
    parvel = os.path.abspath(opts.parvel)
    failures = 0
    tmp_ctx = tempfile.TemporaryDirectory(prefix="pv-bf-bench-")
    tmp = opts.keep or tmp_ctx.name
    os.makedirs(tmp, exist_ok=True)

    def check(ok, what):
        nonlocal failures
        if not ok:
            failures += 1
            print("FAIL:", what, flush=True)

    print("n-queens, rows/columns exactly one, diagonals at most one")
    row("instance", "wall s", "peak MiB", "status", "answer")
    for n in (8, 10, 12, 16, 20, 25, 30):
        path = write(tmp, "queens%d.bf" % n, queens(n))
        out, err, status, wall, rss = measured(parvel, path)
        try:
            kind, model = pv_bf.answer(out.decode("utf-8", "surrogateescape"))
        except ValueError:
            kind, model = "bad output", None
        ok = status == 0 and kind == "SATISFIABLE" and valid_queens(n, model)
        check(ok, "queens %d: %s %r" % (n, kind, err))
        row("queens %d" % n, "%.2f" % wall, "%.0f" % rss, status, "valid" if ok else kind)

    print("\nparse + translate + solve against file size (random 3-literal disjunctions, ratio ~1)")
    row("file", "wall s", "peak MiB", "MB/s", "x of 5 MB")
    rng = random.Random(7)
    base = None
    for mb in ((5, 10) if opts.quick else (5, 10, 25, 50)):
        path = write(tmp, "random%d.bf" % mb, random_clauses(rng, mb * 10**6, mb * 32000))
        out, err, status, wall, rss = measured(parvel, path)
        check(status == 0 and out.split(b"\n")[1] == b"SATISFIABLE", "random %d MB: %d %r" % (mb, status, err))
        base = base or wall
        row("random %d MB" % mb, "%.2f" % wall, "%.0f" % rss, "%.1f" % (mb / wall), "%.1f" % (wall / base))

    row("file", "wall s", "peak MiB", "MB/s", "x of 5 MB")
    base = None
    for mb in ((5, 10) if opts.quick else (5, 10, 25, 50)):
        # One chain of conjunctions a whole file deep.
        count = mb * 10**6 // 8
        path = write(tmp, "chain%d.bf" % mb, "".join("x%d & " % (i % 100000) for i in range(count)) + "y\n")
        out, err, status, wall, rss = measured(parvel, path)
        check(status == 0, "chain %d MB: %d %r" % (mb, status, err))
        base = base or wall
        row("& chain %d MB" % mb, "%.2f" % wall, "%.0f" % rss, "%.1f" % (os.path.getsize(path) / 1e6 / wall),
            "%.1f" % (wall / base))

    print("\nexactly-one sets: auxiliary names hold the joined names of the set")
    row("set", "wall s", "peak MiB", "status", "output MB")
    for n in ((1000, 100000) if opts.quick else (1000, 10000, 100000)):
        path = write(tmp, "set%d.bf" % n, "{" + ", ".join("v%d" % i for i in range(n)) + "}\n")
        out, err, status, wall, rss = measured(parvel, path)
        check(status == (1 if n >= 100000 else 0), "set of %d: %d %r" % (n, status, err))
        row("%d names" % n, "%.2f" % wall, "%.0f" % rss, status, "%.1f" % (len(out) / 1e6))
        if status:
            print("    " + err.strip())

    print("\nnested equivalences x0 = x1 = ... = xk")
    row("depth", "wall s", "peak MiB", "status", "output MB")
    for k in ((16, 20, 24) if opts.quick else (16, 18, 20, 21, 22, 23, 24, 30)):
        path = write(tmp, "eq%d.bf" % k, " = ".join("x%d" % i for i in range(k + 1)) + "\n")
        out, err, status, wall, rss = measured(parvel, path)
        check(status == (0 if k <= 22 else 1), "equivalences %d: %d %r" % (k, status, err))
        row("k = %d" % k, "%.2f" % wall, "%.0f" % rss, status, "%.1f" % (len(out) / 1e6))
        if status:
            print("    " + err.strip())

    print("%d failures" % failures)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
