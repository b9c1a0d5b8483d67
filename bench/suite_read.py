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
    selective passes avoid, extrapolated to the chain's size.

The times are the executable's own wall-clock figures. Each run must end
with the status its input has (the executable checks the chain's units).
"""

import os
import random
import re
import subprocess
import time

from instances import ROOT

OUT = os.path.join(ROOT, "bench", "out")
CLAUSES, CHAIN = 5_000_000, 1_000_000


def build(build_dir):
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DPARVEL_BENCH=ON", "-DPARVEL_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "read_bench", "-j4"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "bench", "read_bench")


def write_random(path, nbvars, nbclauses, nbunits, seed=1):
    rng = random.Random(seed)
    with open(path, "w") as f:
        f.write(f"c random CNF for the reading benchmark\np cnf {nbvars} {nbclauses + nbunits}\n")
        chunk = []
        for _ in range(nbclauses):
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
    exe = build(os.path.join(ROOT, "build", "bench"))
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
    est = last * (CHAIN / sizes[-1]) ** 2
    figs["plain passes extrapolated to %d" % CHAIN] = est
    print("plain passes extrapolated to %d clauses: about %.0f s (%.1f h)" % (CHAIN, est, est / 3600), flush=True)
    return rows, figs


SUITES = {
    "read": dict(fmt="read", peers=("minisat",), run=run,
                 about="reading and root simplification of a 5M-clause file and 1M-clause chains"),
}
