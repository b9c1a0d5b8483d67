"""Differential test of compressed files against the plain ones.

Random DIMACS, OPB and WCNF instances (the DIMACS ones solved, counted,
certified and given to MUS extraction), and the small instances of the
shared benchmark folders when they are there (only solved), are each
written plain and as .gz, .xz and .bz2 twins. Every mode runs on all four, and the twins must answer
exactly as the plain file does: the same standard output (file names aside),
the same standard error, the same exit status. Each twin is also cut short,
and must then fail with status 1 and nothing solved; and written as several
members or streams one after another (as parallel compressors write them),
and must then answer as the plain file again, also when a stream ends past
the first buffer of decompressed bytes. Fixed seed, bounded count.
"""

import bz2
import glob
import gzip
import lzma
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))

import pvtest  # noqa: E402
import pv_maxsat  # noqa: E402
import pv_opb  # noqa: E402

SEED = 20261225
ROUNDS = 15

TWINS = [(".gz", lambda b: gzip.compress(b, mtime=0)), (".xz", lzma.compress), (".bz2", bz2.compress)]


def modes_for(ext, every_mode):
    if ext == ".cnf" and every_mode:
        return [[], ["-count"], ["-certified"], ["-mus"]]
    return [[]]


def run(parvel, args, cwd, timeout=60):
    try:
        return pvtest.run(parvel, args, cwd=cwd, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def pieces(name, data):
    """`data` cut at one to three places chosen from the file's name."""
    rng = random.Random(name)
    cuts = sorted(rng.randint(0, len(data)) for _ in range(rng.randint(1, 3)))
    return [data[a:b] for a, b in zip([0] + cuts, cuts + [len(data)])]


def check_file(parvel, tally, tmp, name, data, every_mode=True):
    ext = os.path.splitext(name)[1]
    with open(os.path.join(tmp, name), "wb") as f:
        f.write(data)
    for mode in modes_for(ext, every_mode):
        plain = run(parvel, mode + [name], tmp, timeout=10)
        if plain is None:
            continue  # too hard for a quick test: nothing to compare
        for suffix, pack in TWINS:
            twin = name + suffix
            packed = pack(data)
            with open(os.path.join(tmp, twin), "wb") as f:
                f.write(packed)
            got = run(parvel, mode + [twin], tmp)
            want = tuple(s.replace(name, twin) if isinstance(s, str) else s for s in plain)
            tally.check(got == want, "%s %s: twin %s answers %r, plain %r" % (name, mode, suffix, got, plain))
            # Cut short: one error, status 1, no answer line.
            with open(os.path.join(tmp, twin), "wb") as f:
                f.write(packed[:len(packed) * 2 // 3])
            cut = run(parvel, mode + [twin], tmp)
            ok = cut is not None and cut[2] == 1 and cut[1].count("\n") <= 1 and cut[1] != ""
            ok = ok and not any(l.startswith(("s ", "v ", "o ")) for l in cut[0].splitlines())
            tally.check(ok, "%s %s: truncated %s gave %r" % (name, mode, suffix, cut))
            # In several members or streams: the same answer as plain.
            with open(os.path.join(tmp, twin), "wb") as f:
                f.write(b"".join(pack(p) for p in pieces(name, data)))
            got = run(parvel, mode + [twin], tmp)
            tally.check(got == want, "%s %s: %s in pieces answers %r, plain %r" % (name, mode, suffix, got, plain))


def random_files(rng):
    for i in range(ROUNDS):
        nbvars = rng.randint(3, 20)
        clauses = pvtest.random_cnf(rng, nbvars, rng.randint(1, 5 * nbvars), k=(1, 2, 3, 4))
        text = pvtest.dimacs_text(nbvars + rng.randint(0, 5), clauses)
        if rng.random() < 0.3:
            text = text.replace("\n", "\r\n")
        yield "r%d.cnf" % i, text.encode()
        cons, obj = pv_opb.random_instance(rng, min(nbvars, 12), rng.randint(1, 12))
        yield "r%d.opb" % i, pv_opb.opb_text(rng, min(nbvars, 12), cons, obj).encode()
        problem = pv_maxsat.random_problem(rng, min(nbvars, 12), rng.randint(0, 8), rng.randint(1, 10))
        yield "r%d.wcnf" % i, pv_maxsat.wcnf_text(problem, rng).encode()


def large_file(rng):
    """A satisfiable DIMACS file of about 300 KB: its pieces end past the
    decompressors' first output buffer (128 KiB), where bytes left over from
    an earlier buffer would be read as clauses."""
    lines = ["p cnf 40 0"]
    size = 0
    while size < 300000:
        vs = rng.sample(range(1, 41), 3)
        line = "%d %d %d 0" % (vs[0], vs[1] * rng.choice((1, -1)), vs[2] * rng.choice((1, -1)))
        lines.append(line)
        size += len(line) + 1
    return "large.cnf", ("\n".join(lines) + "\n").encode()


def bench_files():
    bench = pvtest.shared_bench()
    if bench is None:
        return
    for folder, pattern in (("cnf/sat-small", "*.cnf"), ("cnf/unsat-small", "*.cnf"), ("opb", "*.opb"),
                            ("wcnf/old-format", "*.wcnf")):
        small = [p for p in sorted(glob.glob(os.path.join(bench, folder, pattern))) if os.path.getsize(p) < 20000]
        for path in small[:3]:
            with open(path, "rb") as f:
                yield os.path.basename(path), f.read()


def main():
    parvel = pvtest.parvel_from_argv()
    rng = random.Random(SEED)
    tally = pvtest.Tally()
    with tempfile.TemporaryDirectory() as tmp:
        for name, data in random_files(rng):
            check_file(parvel, tally, tmp, name, data)
        name, data = large_file(rng)
        check_file(parvel, tally, tmp, name, data, every_mode=False)
        # Benchmark instances are only solved: counting or extracting from
        # them may take long.
        for name, data in bench_files():
            check_file(parvel, tally, tmp, name, data, every_mode=False)
    tally.finish()


if __name__ == "__main__":
    main()
