#!/usr/bin/env python3
"""Pseudo-boolean benchmark: parvel against minisat+ and clasp, side by side.

Runs every solver on the same instances in one run and prints, per
instance, each solver's answer, CPU time and peak memory, then a summary:
solved counts, median CPU-time ratio of parvel against each peer (over the
instances both solved), and any disagreement on the answer or the optimum,
which is a failure (exit status 1).

Instances: the OPB files of the shared benchmark folder (its MANIFEST.tsv;
the hard, edge and negative subfolders are left out) and generated
knapsack, set-cover and vertex-cover families, as optimisation and as
decision problems. With --count it also counts the models of satisfiable
CNF instances with parvel -count and with clasp -n 0.

Usage: bench/pb_vs_peers.py --parvel build/release/parvel [--timeout 60]
       [--jobs 4] [--shared DIR] [--no-shared] [--no-generated] [--count]
       [--keep DIR]
"""

import argparse
import os
import random
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SHARED = os.path.normpath(os.path.join(HERE, "..", "..", "shared", "bench", "opb"))


# ---------------------------------------------------------------- running

def run_measured(cmd, timeout):
    """Runs cmd; returns (stdout, cpu seconds, peak RSS in MiB, timed out).

    GNU time measures the solver: a child forked from this Python process
    would report the interpreter's resident size as its own peak."""
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile("r") as meas:
        full = ["/usr/bin/time", "-f", "%U %S %M", "-o", meas.name] + cmd
        try:
            p = subprocess.Popen(full, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                 start_new_session=True)
        except OSError as e:
            return "cannot run %s: %s" % (cmd[0], e), 0.0, 0.0, False
        timed_out = [False]

        def kill():
            timed_out[0] = True
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

        timer = threading.Timer(timeout, kill)
        timer.start()
        p.wait()
        timer.cancel()
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
        fields = meas.read().split()
    cpu, mem = (timeout, 0.0)
    try:
        cpu = float(fields[-3]) + float(fields[-2])
        mem = int(fields[-1]) / 1024.0
    except (IndexError, ValueError):
        pass
    return text, cpu, mem, timed_out[0]


ANSI = re.compile(r"\x1b\[[0-9;]*m")


def parse_answer(text, solver):
    """('OPT', value) | ('SAT', None) | ('UNSAT', None) | ('UNKNOWN', None)."""
    text = ANSI.sub("", text)
    status, last_o = None, None
    for line in text.splitlines():
        if line.startswith("s "):
            status = line[2:].strip()
        elif line.startswith("o "):
            try:
                last_o = int(line[2:].strip())
            except ValueError:
                pass
        elif solver == "minisat+" and "Optimal solution:" in line:
            last_o = int(line.split("Optimal solution:")[1].strip())
    if status == "OPTIMUM FOUND":
        return ("OPT", last_o)
    if status == "SATISFIABLE":
        return ("SAT", None)
    if status == "UNSATISFIABLE":
        return ("UNSAT", None)
    return ("UNKNOWN", None)


def solver_cmd(solver, parvel, path):
    if solver == "parvel":
        return [parvel, path]
    if solver == "minisat+":
        return ["minisat+", path]
    return ["clasp", "--quiet=1,0", path]


# ---------------------------------------------------------------- instances

def header(nbvars, nbcons):
    return "* #variable= %d #constraint= %d\n" % (nbvars, nbcons)


def knapsack(rng, n, decision):
    w = [rng.randint(10, 100) for _ in range(n)]
    v = [rng.randint(10, 100) for _ in range(n)]
    cap = sum(w) // 2
    lines = []
    if not decision:
        lines.append("min: " + " ".join("-%d x%d" % (v[i], i + 1) for i in range(n)) + " ;")
    lines.append(" ".join("-%d x%d" % (w[i], i + 1) for i in range(n)) + " >= -%d ;" % cap)
    nbcons = 1
    if decision:
        # a target near the LP bound, so some are SAT and some UNSAT
        order = sorted(range(n), key=lambda i: -v[i] / w[i])
        room, best = cap, 0
        for i in order:
            if w[i] <= room:
                room -= w[i]
                best += v[i]
        lines.append(" ".join("+%d x%d" % (v[i], i + 1) for i in range(n)) + " >= %d ;" % (best + rng.randint(-5, 8)))
        nbcons = 2
    return header(n, nbcons) + "\n".join(lines) + "\n"


def set_cover(rng, elements, sets, decision):
    members = [rng.sample(range(elements), rng.randint(2, max(3, elements // 6))) for _ in range(sets)]
    cover = [[s for s in range(sets) if e in members[s]] for e in range(elements)]
    for e in range(elements):
        if not cover[e]:
            s = rng.randrange(sets)
            members[s].append(e)
            cover[e] = [s]
    cost = [rng.randint(1, 20) for _ in range(sets)]
    lines = []
    if not decision:
        lines.append("min: " + " ".join("+%d x%d" % (cost[s], s + 1) for s in range(sets)) + " ;")
    for e in range(elements):
        lines.append(" ".join("+1 x%d" % (s + 1) for s in cover[e]) + " >= 1 ;")
    if decision:
        lines.append(" ".join("-%d x%d" % (cost[s], s + 1) for s in range(sets)) + " >= -%d ;" % (sum(cost) // 5))
    return header(sets, len(lines) - (0 if decision else 1)) + "\n".join(lines) + "\n"


def vertex_cover(rng, n, p, decision):
    edges = [(u, v) for u in range(n) for v in range(u + 1, n) if rng.random() < p]
    used = sorted({x for e in edges for x in e})
    lines = []
    if not decision:
        lines.append("min: " + " ".join("+1 x%d" % (u + 1) for u in used) + " ;")
    for u, v in edges:
        lines.append("+1 x%d +1 x%d >= 1 ;" % (u + 1, v + 1))
    if decision:
        lines.append(" ".join("-1 x%d" % (u + 1) for u in used) + " >= -%d ;" % int(len(used) * 0.6))
    return header(n, len(lines) - (0 if decision else 1)) + "\n".join(lines) + "\n"


def generated(rng, folder):
    out = []

    def put(name, text):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(text)
        out.append(path)

    for i, n in enumerate([15, 20, 25, 30, 35]):
        put("knapsack_%d_%d.opb" % (n, i), knapsack(rng, n, False))
        put("knapsack_dec_%d_%d.opb" % (n, i), knapsack(rng, n, True))
    for i, (e, s) in enumerate([(30, 20), (50, 30), (80, 40), (100, 60), (150, 80)]):
        put("setcover_%d_%d_%d.opb" % (e, s, i), set_cover(rng, e, s, False))
        put("setcover_dec_%d_%d_%d.opb" % (e, s, i), set_cover(rng, e, s, True))
    for i, (n, p) in enumerate([(30, 0.2), (40, 0.15), (50, 0.1), (60, 0.08), (70, 0.08)]):
        put("vcover_%d_%d.opb" % (n, i), vertex_cover(rng, n, p, False))
        put("vcover_dec_%d_%d.opb" % (n, i), vertex_cover(rng, n, p, True))
    return out


def shared(folder):
    manifest = os.path.join(folder, "MANIFEST.tsv")
    if not os.path.exists(manifest):
        return []
    paths = []
    with open(manifest) as f:
        next(f)
        for line in f:
            name = line.split("\t")[0]
            if name.endswith(".opb"):
                paths.append(os.path.join(folder, name))
    return paths


# ---------------------------------------------------------------- counting

def random_cnf_text(rng, n, m):
    clauses = []
    for _ in range(m):
        vs = rng.sample(range(1, n + 1), 3)
        clauses.append([v if rng.random() < 0.5 else -v for v in vs])
    # every variable occurs, so both tools count over the same variables
    seen = {abs(l) for c in clauses for l in c}
    for v in range(1, n + 1):
        if v not in seen:
            clauses.append([v, -v])
    return "p cnf %d %d\n" % (n, len(clauses)) + "".join(" ".join(map(str, c)) + " 0\n" for c in clauses)


def count_instances(rng, folder):
    out = []
    for i, (n, ratio) in enumerate([(25, 2.0), (30, 2.5), (35, 3.0), (40, 3.4), (45, 3.6), (50, 3.8),
                                    (60, 4.0), (70, 4.1), (28, 1.5), (40, 2.8)]):
        path = os.path.join(folder, "count_%d_%d.cnf" % (n, i))
        with open(path, "w") as f:
            f.write(random_cnf_text(rng, n, int(n * ratio)))
        out.append(path)
    return out


def parse_count(text, solver):
    if solver == "parvel":
        lines = [l for l in text.splitlines() if l and not l.startswith("c ")]
        return int(lines[-1]) if lines and lines[-1].isdigit() else None
    m = re.search(r"^c Models\s*:\s*(\d+)(\+?)", text, re.M)
    if not m or m.group(2):
        return None
    return int(m.group(1))


# ---------------------------------------------------------------- main

def fmt_time(r):
    ans, cpu, mem, to = r
    if to:
        return "timeout"
    return "%.2fs" % cpu


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--parvel", required=True)
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--shared", default=DEFAULT_SHARED)
    ap.add_argument("--no-shared", action="store_true")
    ap.add_argument("--no-generated", action="store_true")
    ap.add_argument("--count", action="store_true")
    ap.add_argument("--keep", help="write the generated instances here")
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    parvel = os.path.abspath(args.parvel)
    rng = random.Random(args.seed)
    folder = args.keep or tempfile.mkdtemp(prefix="pbbench")
    os.makedirs(folder, exist_ok=True)

    instances = []
    if not args.no_shared:
        instances += shared(args.shared)
    if not args.no_generated:
        instances += generated(rng, folder)
    solvers = ["parvel", "minisat+", "clasp"]
    results = {}

    def task(path, solver):
        text, cpu, mem, to = run_measured(solver_cmd(solver, parvel, path), args.timeout)
        ans = ("UNKNOWN", None) if to else parse_answer(text, solver)
        return path, solver, (ans, cpu, mem, to)

    with ThreadPoolExecutor(max_workers=args.jobs) as ex:
        futs = [ex.submit(task, p, s) for p in instances for s in solvers]
        for f in futs:
            path, solver, r = f.result()
            results[(path, solver)] = r

    bad = []
    print("%-62s %-22s %-22s %-22s" % ("instance", "parvel", "minisat+", "clasp"))
    for path in instances:
        row = []
        for s in solvers:
            (ans, val), cpu, mem, to = results[(path, s)]
            a = ans if val is None else "%s %d" % (ans, val)
            row.append("%s %s %.0fM" % (a, fmt_time(results[(path, s)]), mem))
        print("%-62s %-22s %-22s %-22s" % (os.path.basename(path)[:62], *row))
        # Agreement: SAT/UNSAT classes, and equal optima where both claim one.
        known = [(s, results[(path, s)][0]) for s in solvers if results[(path, s)][0][0] != "UNKNOWN"]
        classes = {("UNSAT" if a[0] == "UNSAT" else "SAT") for _, a in known}
        optima = {a[1] for s, a in known if a[0] == "OPT" and a[1] is not None and s != "parvel"}
        pa = results[(path, "parvel")][0]
        if len(classes) > 1:
            bad.append((path, "SAT/UNSAT disagreement: %s" % known))
        elif pa[0] == "OPT" and optima and pa[1] not in optima:
            bad.append((path, "optimum disagreement: %s" % known))

    def solved(s):
        return [p for p in instances if results[(p, s)][0][0] != "UNKNOWN"]

    print()
    for s in solvers:
        sp = solved(s)
        mems = [results[(p, s)][2] for p in sp]
        print("%-9s solved %3d / %d   peak memory max %.0f MiB, median %.0f MiB" %
              (s, len(sp), len(instances), max(mems) if mems else 0, statistics.median(mems) if mems else 0))
    for peer in ("minisat+", "clasp"):
        both = [p for p in instances if p in solved("parvel") and p in solved(peer)]
        ratios = [max(results[(p, "parvel")][1], 0.005) / max(results[(p, peer)][1], 0.005) for p in both]
        if ratios:
            print("parvel / %-8s median CPU ratio %.2f over %d instances solved by both "
                  "(parvel total %.1fs, %s total %.1fs)" %
                  (peer, statistics.median(ratios), len(both),
                   sum(results[(p, "parvel")][1] for p in both), peer,
                   sum(results[(p, peer)][1] for p in both)))
        # Most instances take a few milliseconds for everyone; the ratio over
        # those where either solver needed 0.1 s or more says more.
        hard = [p for p in both if max(results[(p, "parvel")][1], results[(p, peer)][1]) >= 0.1]
        hr = [max(results[(p, "parvel")][1], 0.005) / max(results[(p, peer)][1], 0.005) for p in hard]
        if hr:
            print("parvel / %-8s median CPU ratio %.2f over the %d of them where either needed >= 0.1 s" %
                  (peer, statistics.median(hr), len(hard)))

    if args.count:
        print()
        print("%-30s %-28s %-28s" % ("counting", "parvel -count", "clasp -n 0"))
        cinst = count_instances(rng, folder)
        cres = {}

        def ctask(path, solver):
            cmd = [parvel, "-count", path] if solver == "parvel" else ["clasp", "-n", "0", "-q", path]
            text, cpu, mem, to = run_measured(cmd, args.timeout)
            return path, solver, (None if to else parse_count(text, solver), cpu, mem, to)

        with ThreadPoolExecutor(max_workers=args.jobs) as ex:
            for f in [ex.submit(ctask, p, s) for p in cinst for s in ("parvel", "clasp")]:
                path, solver, r = f.result()
                cres[(path, solver)] = r
        ratios = []
        for path in cinst:
            pr, cr = cres[(path, "parvel")], cres[(path, "clasp")]
            print("%-30s %-28s %-28s" % (os.path.basename(path),
                                         "%s %s %.0fM" % (pr[0], fmt_time(pr), pr[2]),
                                         "%s %s %.0fM" % (cr[0], fmt_time(cr), cr[2])))
            if pr[0] is not None and cr[0] is not None:
                if pr[0] != cr[0]:
                    bad.append((path, "count disagreement: parvel %d, clasp %d" % (pr[0], cr[0])))
                ratios.append(max(pr[1], 0.005) / max(cr[1], 0.005))
        if ratios:
            print("parvel / clasp counting: median CPU ratio %.2f over %d instances" %
                  (statistics.median(ratios), len(ratios)))

    print()
    for path, why in bad:
        print("WRONG:", os.path.basename(path), why)
    print("%d disagreements" % len(bad))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
