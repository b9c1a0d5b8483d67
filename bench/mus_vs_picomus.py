#!/usr/bin/env python3
"""MUS benchmark: `parvel -mus` against picomus, side by side in one run.

Both extract a minimal unsatisfiable subset of the same instances; per
instance the script prints the input size, each tool's subset size and CPU
time (best of --repeat runs), then the median CPU-time ratio parvel/picomus
over the instances both finished. Every parvel answer is checked: a subset
of the input in input order, and unsatisfiable according to picosat (with
--check-minimal also satisfiable without any one clause, which takes long on
big subsets). A wrong answer makes the exit status 1.

Instances: the MUS folder of the shared benchmarks (a SATLIB "%" trailer is
cut off first, as the reader refuses it) and generated families: pigeon-hole
PHP(n+1, n), random 3-SAT past the threshold, random 3-SAT with a small
planted core among many satisfiable clauses, and parity chains.

Usage: bench/mus_vs_picomus.py --parvel build/release/parvel [--timeout 120]
       [--repeat 3] [--jobs 4] [--shared DIR] [--no-shared] [--no-generated]
       [--check-minimal]
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "support"))
import pvtest  # noqa: E402
import pv_mus  # noqa: E402

DEFAULT_SHARED = os.path.normpath(os.path.join(HERE, "..", "..", "shared", "bench", "mus"))


def measured(cmd, timeout):
    """(exit status, stdout bytes, CPU seconds) of cmd, the CPU time from
    os.wait4; status None on timeout."""
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        killed = [False]

        def kill():
            killed[0] = True
            p.kill()

        t = threading.Timer(timeout, kill)
        t.start()
        _, status, ru = os.wait4(p.pid, 0)
        t.cancel()
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        data = out.read()
    if killed[0]:
        return None, b"", float(timeout)
    return p.returncode, data, ru.ru_utime + ru.ru_stime


# ---------------------------------------------------------------- families

def php(n):
    """Pigeon-hole: n+1 pigeons, n holes."""
    var = lambda p, h: p * n + h + 1  # noqa: E731
    clauses = [[var(p, h) for h in range(n)] for p in range(n + 1)]
    for h in range(n):
        for p in range(n + 1):
            for q in range(p + 1, n + 1):
                clauses.append([-var(p, h), -var(q, h)])
    return (n + 1) * n, clauses


def random_unsat(rng, nbvars, ratio):
    while True:
        clauses = pvtest.random_cnf(rng, nbvars, int(ratio * nbvars), k=3)
        if not pv_mus.satisfiable(nbvars, clauses):
            return nbvars, clauses


def planted(rng, nbvars, core_vars, nbclauses):
    """Many clauses satisfied by one hidden assignment, plus a small
    unsatisfiable core on a few variables, shuffled in."""
    hidden = {v: rng.random() < 0.5 for v in range(1, nbvars + 1)}
    clauses = []
    while len(clauses) < nbclauses:
        c = [v if rng.random() < 0.5 else -v for v in rng.sample(range(1, nbvars + 1), 3)]
        if any(hidden[abs(l)] == (l > 0) for l in c):
            clauses.append(c)
    _, core = random_unsat(rng, core_vars, 6.0)
    shift = nbvars
    for c in core:
        clauses.insert(rng.randrange(len(clauses) + 1), [l + shift if l > 0 else l - shift for l in c])
    return nbvars + core_vars, clauses


def parity(n):
    """x1 xor ... xor xn = 1 and = 0 through a chain of auxiliaries."""
    clauses, nxt = [], n + 1

    def xor_chain(value):
        nonlocal nxt
        prev = 1
        for i in range(2, n + 1):
            out = nxt
            nxt += 1
            # out = prev xor xi
            clauses.extend([[-out, prev, i], [-out, -prev, -i], [out, -prev, i], [out, prev, -i]])
            prev = out
        clauses.append([prev] if value else [-prev])

    xor_chain(True)
    xor_chain(False)
    return nxt - 1, clauses


def generated():
    rng = random.Random(4242)
    out = []
    for n in (5, 6, 7):
        out.append((f"php-{n + 1}-{n}", *php(n)))
    for nbvars, ratio in ((60, 6.0), (80, 5.5), (100, 5.0), (120, 5.0)):
        out.append((f"rand3-{nbvars}-{ratio}", *random_unsat(rng, nbvars, ratio)))
    for nbvars, nbc in ((500, 2000), (2000, 8000), (5000, 20000)):
        out.append((f"planted-{nbvars}-{nbc}", *planted(rng, nbvars, 12, nbc)))
    for n in (10, 20, 40):
        out.append((f"parity-{n}", *parity(n)))
    return out


# ---------------------------------------------------------------- main

def read_shared(d):
    out = []
    for name in sorted(os.listdir(d)):
        if not name.endswith(".cnf"):
            continue
        with open(os.path.join(d, name)) as f:
            text = f.read()
        cut = text.find("\n%")
        if cut >= 0:
            text = text[:cut + 1]
        nbvars, clauses = pvtest.parse_dimacs(text)
        out.append((name, nbvars, clauses))
    return out


def count_clauses(data):
    return sum(1 for line in data.decode().splitlines()
               if line.strip() and not line.startswith(("c", "p", "v", "s")))


def run_instance(args, tmp, inst):
    name, nbvars, clauses = inst
    path = os.path.join(tmp, name.replace("/", "_") + ("" if name.endswith(".cnf") else ".cnf"))
    with open(path, "w") as f:
        f.write(pvtest.dimacs_text(nbvars, clauses))
    best = {}
    answer = None
    for tool in ("parvel", "picomus"):
        times = []
        size = None
        for _ in range(args.repeat):
            if tool == "parvel":
                status, data, cpu = measured([args.parvel, "-mus", path], args.timeout)
                if status == 0:
                    answer = data.decode()
                    size = pv_mus.parse_mus_output(answer)[1]
            else:
                outpath = path + ".picomus"
                status, _, cpu = measured(["picomus", path, outpath], args.timeout)
                if status == 20 and os.path.exists(outpath):
                    with open(outpath, "rb") as f:
                        size = count_clauses(f.read())
            if status is None:
                times = None
                break
            times.append(cpu)
        best[tool] = (size, min(times) if times else None)
    problems = []
    if answer is None:
        problems.append("parvel gave no subset")
    else:
        subset = pv_mus.parse_mus_output(answer)[2]
        if args.check_minimal:
            problems = pv_mus.mus_problems(nbvars, clauses, subset)
        elif pv_mus.ordered_positions(subset, clauses) is None:
            problems.append("not an ordered subset")
        elif pv_mus.satisfiable(nbvars, subset):
            problems.append("subset is satisfiable")
    return name, len(clauses), best, problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--parvel", required=True)
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--shared", default=DEFAULT_SHARED)
    ap.add_argument("--no-shared", action="store_true")
    ap.add_argument("--no-generated", action="store_true")
    ap.add_argument("--check-minimal", action="store_true")
    args = ap.parse_args()
    args.parvel = os.path.abspath(args.parvel)

    instances = []
    if not args.no_shared and os.path.isdir(args.shared):
        instances += read_shared(args.shared)
    if not args.no_generated:
        instances += generated()

    with tempfile.TemporaryDirectory() as tmp, ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda i: run_instance(args, tmp, i), instances))

    print(f"{'instance':28} {'clauses':>8} {'parvel':>8} {'picomus':>8} {'parvel s':>9} {'picomus s':>9} {'ratio':>7}")
    ratios, wrong = [], 0
    for name, n, best, problems in results:
        (ps, pt), (qs, qt) = best["parvel"], best["picomus"]
        ratio = ""
        if pt is not None and qt is not None:
            # Runs under 10 ms are noise: compare them as 10 ms.
            r = max(pt, 0.01) / max(qt, 0.01)
            ratios.append(r)
            ratio = f"{r:7.2f}"
        fmt = lambda t: "timeout" if t is None else f"{t:9.3f}"  # noqa: E731
        print(f"{name:28} {n:8} {ps if ps is not None else '-':>8} {qs if qs is not None else '-':>8} "
              f"{fmt(pt):>9} {fmt(qt):>9} {ratio:>7}")
        for p in problems:
            wrong += 1
            print(f"  WRONG: {p}")
    if ratios:
        print(f"median CPU-time ratio parvel/picomus over {len(ratios)} instances: {statistics.median(ratios):.2f}")
        print(f"total CPU time: parvel {sum(b['parvel'][1] or 0 for _, _, b, _ in results):.2f} s, "
              f"picomus {sum(b['picomus'][1] or 0 for _, _, b, _ in results):.2f} s")
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
