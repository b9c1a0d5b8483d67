#!/usr/bin/env python3
"""Reading and root-simplification speed of parvel's DIMACS reader.

    bench/read_bench.py [--build DIR] [--clauses N] [--chain N]

Builds the read_bench executable (a Release build with PARVEL_BENCH=ON in
DIR, default build/bench), generates into bench/out/ a random CNF of N
clauses (default 5,000,000, lengths 3 to 5, with 200 unit clauses at the end so
that simplification has to cascade back through the file) and a reverse
implication chain (default 1,000,000 clauses, x1 last), then prints:

  - read+simplify time of the large file (and minisat's parse time of the
    same file when minisat is installed, for scale);
  - read+simplify time of the chain written as a file, and of one clause
    of as many literals that such a chain falsifies one pass at a time;
  - simplify2 alone on the chain in memory;
  - plain repeated passes on growing chains, to show the quadratic cost
    that the selective passes avoid, extrapolated to the chain's size;
  - the line-based readers on large files: OPB (objective and constraints)
    and WCNF (read and relaxed), and the clause-set reader of MUS
    extraction on the large CNF;
  - the large CNF compressed with gzip, xz and bzip2: read+simplify through
    the decompressor, in decompressed MB/s, beside the same tool's
    `zcat | wc -l` (xzcat, bzcat) for scale.

Timings are wall-clock, best of three runs for the in-memory figures.
"""

import argparse
import os
import random
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "bench", "out")


def build(build_dir):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DPARVEL_BENCH=ON", "-DPARVEL_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "read_bench"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "bench", "read_bench")


def write_random(path, nbvars, nbclauses, nbunits, seed=1):
    rng = random.Random(seed)
    with open(path, "w") as f:
        f.write(f"c random CNF for the reading benchmark\np cnf {nbvars} {nbclauses + nbunits}\n")
        chunk = []
        for i in range(nbclauses):
            k = rng.randint(3, 5)
            lits = [rng.randint(1, nbvars) * rng.choice((1, -1)) for _ in range(k)]
            chunk.append(" ".join(map(str, lits)) + " 0\n")
            if len(chunk) == 100000:
                f.write("".join(chunk))
                chunk.clear()
        for _ in range(nbunits):
            chunk.append(f"{rng.randint(1, nbvars) * rng.choice((1, -1))} 0\n")
        f.write("".join(chunk))


def write_chain(path, n):
    with open(path, "w") as f:
        f.write(f"c reverse chain: one new unit per full pass\np cnf {n} {n}\n")
        f.write("".join(f"-{v} {v + 1} 0\n" for v in range(n - 1, 0, -1)))
        f.write("1 0\n")


def write_long_clause(path, n):
    """One clause over x1..xn (and two free variables) whose literals a
    backwards chain falsifies one pass at a time."""
    with open(path, "w") as f:
        f.write(f"c long clause under a cascade\np cnf {n + 2} {n + 1}\n")
        f.write(" ".join(str(v) for v in range(1, n + 1)) + f" {n + 1} {n + 2} 0\n")
        f.write("".join(f"{v} -{v + 1} 0\n" for v in range(n - 1, 0, -1)))
        f.write("-1 0\n")


def write_opb(path, nbvars, nbconstraints, seed=2):
    rng = random.Random(seed)
    with open(path, "w") as f:
        f.write(f"* #variable= {nbvars} #constraint= {nbconstraints}\n")
        f.write("min: " + " ".join(f"+{rng.randint(1, 9)} x{v}" for v in range(1, nbvars + 1)) + " ;\n")
        chunk = []
        for i in range(nbconstraints):
            k = rng.randint(3, 6)
            terms = " ".join(f"+{rng.randint(1, 5)} {rng.choice(('', '~'))}x{rng.randint(1, nbvars)}" for _ in range(k))
            chunk.append(f"{terms} >= {rng.randint(1, 4)} ;\n")
            if len(chunk) == 100000:
                f.write("".join(chunk))
                chunk.clear()
        f.write("".join(chunk))


def write_wcnf(path, nbvars, nbclauses, seed=3):
    rng = random.Random(seed)
    with open(path, "w") as f:
        f.write(f"p wcnf {nbvars} {nbclauses} 1000\n")
        chunk = []
        for i in range(nbclauses):
            k = rng.randint(1, 4)
            lits = " ".join(str(rng.randint(1, nbvars) * rng.choice((1, -1))) for _ in range(k))
            chunk.append(f"{1000 if rng.random() < 0.7 else rng.randint(1, 99)} {lits} 0\n")
            if len(chunk) == 100000:
                f.write("".join(chunk))
                chunk.clear()
        f.write("".join(chunk))


# The compressed twins of a file: extension, command that writes it to
# stdout, and the matching `zcat`.
COMPRESSORS = [(".gz", ["gzip", "-c"], "zcat"), (".xz", ["xz", "-T1", "-c"], "xzcat"),
               (".bz2", ["bzip2", "-c"], "bzcat")]


def compress(path, ext, cmd):
    with open(path + ext, "wb") as out:
        subprocess.run(cmd + [path], check=True, stdout=out)


def cat_wc_time(cat, path):
    t = time.time()
    subprocess.run(f"{cat} {path} | wc -l", shell=True, check=True, stdout=subprocess.DEVNULL)
    return time.time() - t


def ensure(path, make):
    if not os.path.exists(path):
        t = time.time()
        make(path)
        print(f"generated {os.path.relpath(path, ROOT)} in {time.time() - t:.1f} s", flush=True)


def run(exe, *args):
    out = subprocess.run([exe, *args], check=True, capture_output=True, text=True).stdout.strip()
    return out


def timed(exe, *args, key="simplify2", runs=3):
    best, line = None, None
    for _ in range(runs):
        line = run(exe, *args)
        t = float(re.search(key + r" ([0-9.]+) s", line).group(1))
        best = t if best is None else min(best, t)
    return best, line


def minisat_parse_time(path):
    try:
        p = subprocess.Popen(["minisat", "-verb=1", path], stdout=subprocess.PIPE, text=True)
    except FileNotFoundError:
        return None
    try:
        for line in p.stdout:
            m = re.search(r"Parse time:\s+([0-9.]+) s", line)
            if m:
                return float(m.group(1))
    finally:
        p.kill()
        p.wait()
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    ap.add_argument("--clauses", type=int, default=5_000_000)
    ap.add_argument("--chain", type=int, default=1_000_000)
    opts = ap.parse_args()
    os.makedirs(OUT, exist_ok=True)
    exe = build(opts.build)

    big = os.path.join(OUT, f"random3-{opts.clauses}.cnf")
    ensure(big, lambda p: write_random(p, opts.clauses // 5, opts.clauses, 200))
    chain_file = os.path.join(OUT, f"chain-{opts.chain}.cnf")
    ensure(chain_file, lambda p: write_chain(p, opts.chain))

    size = os.path.getsize(big) / 1e6
    t, line = timed(exe, big, key="read\\+simplify", runs=1)
    print(f"large file ({size:.0f} MB): {line}  [{size / t:.0f} MB/s]")
    ms = minisat_parse_time(big)
    if ms is not None:
        print(f"  minisat parse time of the same file: {ms:.2f} s")
    t, line = timed(exe, chain_file, key="read\\+simplify", runs=1)
    print(f"chain file: {line}")
    long_file = os.path.join(OUT, f"long-clause-{opts.chain}.cnf")
    ensure(long_file, lambda p: write_long_clause(p, opts.chain))
    t, line = timed(exe, long_file, key="read\\+simplify", runs=1)
    print(f"long clause file: {line}")
    t, line = timed(exe, "--chain", str(opts.chain))
    print(f"in memory, best of 3: {line}")

    opb = os.path.join(OUT, "random-pb-1000000.opb")
    ensure(opb, lambda p: write_opb(p, 200000, 1000000))
    wcnf = os.path.join(OUT, f"random-{opts.clauses}.wcnf")
    ensure(wcnf, lambda p: write_wcnf(p, opts.clauses // 5, opts.clauses))
    for path, args in ((opb, [opb]), (wcnf, [wcnf]), (big, ["--mus", big])):
        size = os.path.getsize(path) / 1e6
        t, line = timed(exe, *args, key="read", runs=3)
        print(f"line reader ({size:.0f} MB), best of 3: {line}  [{size / t:.0f} MB/s]")

    size = os.path.getsize(big) / 1e6
    for ext, cmd, cat in COMPRESSORS:
        ensure(big + ext, lambda p: compress(big, ext, cmd))
        t, line = timed(exe, big + ext, key="read\\+simplify", runs=3)
        tc = min(cat_wc_time(cat, big + ext) for _ in range(3))
        print(f"compressed {ext} ({os.path.getsize(big + ext) / 1e6:.0f} MB), best of 3: read+simplify "
              f"{t:.3f} s [{size / t:.0f} MB/s decompressed]; {cat} | wc -l {tc:.3f} s [{size / tc:.0f} MB/s]")

    sizes = [5000, 10000, 20000, 40000]
    last = None
    for n in sizes:
        last, line = timed(exe, "--chain-passes", str(n), runs=1)
        print(f"plain passes: {line}")
    est = last * (opts.chain / sizes[-1]) ** 2
    print(f"plain passes extrapolated to {opts.chain} clauses: about {est:.0f} s ({est / 3600:.1f} h)")


if __name__ == "__main__":
    sys.exit(main())
