"""Reading suite: speed of the DIMACS reader and the root simplification.

Builds the read_bench executable (a Release build with PARVEL_BENCH=ON in
build/bench), generates into bench/out/ (kept between runs) a random CNF of
5,000,000 clauses (lengths 3 to 5, with 200 unit clauses at the end so that
simplification has to cascade back through the file), a reverse implication
chain of 1,000,000 clauses and one long clause that such a chain falsifies
one pass at a time, then times:

  - read+simplify of the large file, beside minisat's parse time of it;
  - read+simplify of the chain file and of the long-clause file;
  - simplify2 alone on the chain in memory (best of three);
  - plain repeated passes on growing chains, the quadratic cost that the
    selective passes avoid, extrapolated to the chain's size;
  - the line-based readers on large files: OPB (objective and constraints),
    WCNF (read and relaxed) and the clause-set reader of MUS extraction on
    the large CNF;
  - the large CNF compressed with gzip, xz and bzip2: read+simplify through
    the decompressor, in decompressed MB/s, beside the same tool's
    `zcat | wc -l` (xzcat, bzcat) for scale.

The times are the executable's own wall-clock figures. Each run must end
with the status its input has (the executable checks the chain's units).
"""

import os
import random
import re
import subprocess
import time

import harness
from instances import ROOT

OUT = os.path.join(ROOT, "bench", "out")
CLAUSES, CHAIN = 5_000_000, 1_000_000


def write_lines(f, lines):
    """Writes the lines of a generator 100000 at a time: files of millions
    of lines, neither one write per line nor the whole text in memory."""
    chunk = []
    for line in lines:
        chunk.append(line)
        if len(chunk) == 100000:
            f.write("".join(chunk))
            chunk.clear()
    f.write("".join(chunk))


def write_random(path, nbvars, nbclauses, nbunits, seed=1):
    rng = random.Random(seed)

    def lines():
        for _ in range(nbclauses):
            k = rng.randint(3, 5)
            lits = [rng.randint(1, nbvars) * rng.choice((1, -1)) for _ in range(k)]
            yield " ".join(map(str, lits)) + " 0\n"
        for _ in range(nbunits):
            yield f"{rng.randint(1, nbvars) * rng.choice((1, -1))} 0\n"

    with open(path, "w") as f:
        f.write(f"c random CNF for the reading benchmark\np cnf {nbvars} {nbclauses + nbunits}\n")
        write_lines(f, lines())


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

        def lines():
            for _ in range(nbconstraints):
                k = rng.randint(3, 6)
                terms = " ".join(f"+{rng.randint(1, 5)} {rng.choice(('', '~'))}x{rng.randint(1, nbvars)}"
                                 for _ in range(k))
                yield f"{terms} >= {rng.randint(1, 4)} ;\n"

        write_lines(f, lines())


def write_wcnf(path, nbvars, nbclauses, seed=3):
    rng = random.Random(seed)
    with open(path, "w") as f:
        f.write(f"p wcnf {nbvars} {nbclauses} 1000\n")

        def lines():
            for _ in range(nbclauses):
                k = rng.randint(1, 4)
                lits = " ".join(str(rng.randint(1, nbvars) * rng.choice((1, -1))) for _ in range(k))
                yield f"{1000 if rng.random() < 0.7 else rng.randint(1, 99)} {lits} 0\n"

        write_lines(f, lines())


# The compressed twins of a file: extension, command that writes it to
# stdout, and the matching `zcat`.
COMPRESSORS = [(".gz", ["gzip", "-c"], "zcat"), (".xz", ["xz", "-T1", "-c"], "xzcat"),
               (".bz2", ["bzip2", "-c"], "bzcat")]


def compress(src, dst, cmd):
    with open(dst, "wb") as out:
        subprocess.run(cmd + [src], check=True, stdout=out)


def cat_wc_time(cat, path):
    t = time.time()
    subprocess.run(f"{cat} {path} | wc -l", shell=True, check=True, stdout=subprocess.DEVNULL)
    return time.time() - t


def ensure(path, make):
    if not os.path.exists(path):
        t = time.time()
        make(path + ".part")
        os.replace(path + ".part", path)
        print(f"generated {os.path.relpath(path, ROOT)} in {time.time() - t:.1f} s", flush=True)


def timed(exe, *args, key="simplify2", runs=3):
    best, line = None, None
    for _ in range(runs):
        line = subprocess.run([exe, *args], check=True, capture_output=True, text=True).stdout.strip()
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


def run(ctx):
    """(rows, figures) of the reading measurements."""
    os.makedirs(OUT, exist_ok=True)
    exe = harness.bench_executable("read_bench")
    big = os.path.join(OUT, f"random3-{CLAUSES}.cnf")
    ensure(big, lambda p: write_random(p, CLAUSES // 5, CLAUSES, 200))
    chain_file = os.path.join(OUT, f"chain-{CHAIN}.cnf")
    ensure(chain_file, lambda p: write_chain(p, CHAIN))
    long_file = os.path.join(OUT, f"long-clause-{CHAIN}.cnf")
    ensure(long_file, lambda p: write_long_clause(p, CHAIN))

    rows, figs = [], {}

    def row(name, solver, seconds, note):
        rows.append(dict(suite="read", instance=name, solver=solver, verdict="ok", status="DONE", value=None,
                         cpu=round(seconds, 4), wall=round(seconds, 4), rss=0, conflicts=None, exit=0, note=note))
        figs[name + " " + solver] = seconds
        print("%-34s %-8s %8.3f s  %s" % (name, solver, seconds, note), flush=True)

    size = os.path.getsize(big) / 1e6
    t, line = timed(exe, big, key="read\\+simplify", runs=1)
    row("large file %.0f MB" % size, "parvel", t, "%.0f MB/s; %s" % (size / t, line.split(": ", 1)[1]))
    ms = minisat_parse_time(big)
    if ms is not None:
        row("large file %.0f MB" % size, "minisat", ms, "parse time")
    for name, path in (("chain file", chain_file), ("long clause file", long_file)):
        t, line = timed(exe, path, key="read\\+simplify", runs=1)
        row(name, "parvel", t, line.split(": ", 1)[1])
    t, line = timed(exe, "--chain", str(CHAIN))
    row("chain in memory, best of 3", "parvel", t, line)
    sizes, last = [5000, 10000, 20000, 40000], None
    for n in sizes:
        last, line = timed(exe, "--chain-passes", str(n), runs=1)
        row("plain passes, chain of %d" % n, "parvel", last, "")
    opb = os.path.join(OUT, "random-pb-1000000.opb")
    ensure(opb, lambda p: write_opb(p, 200000, 1000000))
    wcnf = os.path.join(OUT, f"random-{CLAUSES}.wcnf")
    ensure(wcnf, lambda p: write_wcnf(p, CLAUSES // 5, CLAUSES))
    for name, path, args in (("OPB reader", opb, [opb]), ("WCNF reader", wcnf, [wcnf]),
                             ("clause-set reader", big, ["--mus", big])):
        mb = os.path.getsize(path) / 1e6
        t, line = timed(exe, *args, key="read")
        row("%s %.0f MB, best of 3" % (name, mb), "parvel", t, "%.0f MB/s; %s" % (mb / t, line))
    for ext, cmd, cat in COMPRESSORS:
        packed = big + ext
        ensure(packed, lambda p: compress(big, p, cmd))
        t, line = timed(exe, packed, key="read\\+simplify")
        tc = min(cat_wc_time(cat, packed) for _ in range(3))
        name = "large file %s (%.0f MB), best of 3" % (ext, os.path.getsize(packed) / 1e6)
        row(name, "parvel", t, "%.0f MB/s decompressed" % (size / t))
        row(name, cat + "|wc", tc, "%.0f MB/s" % (size / tc))
    est = last * (CHAIN / sizes[-1]) ** 2
    figs["plain passes extrapolated to %d" % CHAIN] = est
    print("plain passes extrapolated to %d clauses: about %.0f s (%.1f h)" % (CHAIN, est, est / 3600), flush=True)
    return rows, figs


SUITES = {
    "read": dict(fmt="read", peers=("minisat",), run=run,
                 about="reading and root simplification of a 5M-clause file and 1M-clause chains"),
}
