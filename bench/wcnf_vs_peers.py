#!/usr/bin/env python3
"""MaxSAT benchmark: parvel against clasp and sat4j, side by side.

Runs every solver on the same WCNF instances in one run and prints, per
instance, each solver's answer and CPU time, then a summary: solved counts,
median CPU-time ratio of parvel against each peer (over the instances both
solved), and every wrong answer, which is a failure (exit status 1). An
answer is wrong when parvel's final model breaks a hard clause or does not
cost its last "o" value, or when two solvers that claim an optimum (or
unsatisfiability) disagree.

Instances: the WCNF files of the shared benchmark folder (old-format and
new-format; the peers get new-format files converted to a header with top
weight = sum of soft weights + 1) and generated families: random max-3-SAT
with hard clauses, weighted vertex cover, and a scheduling-like family (jobs
placed in slots, conflicts hard, slot preferences soft). The quirks folder
is run with --quirks; its disagreements are reported but not failures,
since the files mean different things to different readers.

Usage: bench/wcnf_vs_peers.py --parvel build/release/parvel [--timeout 60]
       [--jobs 4] [--shared DIR] [--no-shared] [--no-generated] [--quirks]
       [--no-sat4j] [--keep DIR]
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
DEFAULT_SHARED = os.path.normpath(os.path.join(HERE, "..", "..", "shared", "bench", "wcnf"))
SAT4J_CP = ":".join("/usr/share/java/org.ow2.sat4j.%s-2.3.5.jar" % m for m in ("core", "pb", "maxsat"))


# ---------------------------------------------------------------- running

def run_measured(cmd, timeout):
    """Runs cmd; returns (stdout, cpu seconds, peak RSS in MiB, timed out)."""
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                             start_new_session=True)
        timed_out = [False]

        def kill():
            timed_out[0] = True
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

        timer = threading.Timer(timeout, kill)
        timer.start()
        _, _, ru = os.wait4(p.pid, 0)
        timer.cancel()
        p.returncode = 0
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
    return text, ru.ru_utime + ru.ru_stime, ru.ru_maxrss / 1024.0, timed_out[0]


def parse_answer(text):
    """(('OPT', value) | ('UNSAT', None) | ('UNKNOWN', None), v items)."""
    status, last_o, v = None, None, []
    for line in text.splitlines():
        if line.startswith("s "):
            status = line[2:].strip()
        elif line.startswith("o "):
            try:
                last_o = int(line[2:].strip())
            except ValueError:
                pass
        elif line.startswith("v "):
            v.extend(line[2:].split())
    if status == "OPTIMUM FOUND":
        return ("OPT", last_o), v
    if status == "SATISFIABLE":
        # clasp's answer when nothing is left to minimise after its own
        # simplification: a completed run, so the optimum is that value.
        return ("OPT", last_o or 0), v
    if status == "UNSATISFIABLE":
        return ("UNSAT", None), v
    return ("UNKNOWN", None), v


def solver_cmd(solver, parvel, path):
    if solver == "parvel":
        return [parvel, path]
    if solver == "clasp":
        return ["clasp", "--quiet=1,0", path]
    return ["java", "-Xss64m", "-cp", SAT4J_CP, "org.sat4j.maxsat.GenericOptLauncher", path]


# ---------------------------------------------------------------- WCNF text

def read_wcnf(path):
    """(header nbvars or None, hard clauses, [(weight, clause)]) of a file,
    read as parvel reads it: weight >= top (top given and not 0) is hard."""
    hard, soft, top, nbvars = [], [], 0, None
    with open(path, "rb") as f:
        for raw in f:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            if not line or line[0] == "c":
                continue
            fields = line.split()
            if not fields:
                continue
            if line[0] == "p":
                nbvars = int(fields[2])
                if len(fields) == 5:
                    top = int(fields[4])
                hard, soft = [], []
                continue
            if fields[0] == "h":
                hard.append([int(x) for x in fields[1:-1]])
                continue
            w = int(fields[0])
            lits = [int(x) for x in fields[1:-1]]
            if top != 0 and w >= top:
                hard.append(lits)
            else:
                soft.append((w, lits))
    return nbvars, hard, soft


def old_format_text(nbvars, hard, soft):
    used = max([abs(x) for c in hard + [c for _, c in soft] for x in c], default=0)
    top = sum(w for w, _ in soft) + 1
    lines = ["p wcnf %d %d %d" % (max(used, nbvars or 0), len(hard) + len(soft), top)]
    lines += ["%d %s0" % (top, "".join("%d " % x for x in c)) for c in hard]
    lines += ["%d %s0" % (w, "".join("%d " % x for x in c)) for w, c in soft]
    return "\n".join(lines) + "\n"


def check_model(path, problem, ans, v):
    """Why parvel's answer is wrong, or None."""
    if ans[0] != "OPT":
        return None
    nbvars, hard, soft = problem
    model = {}
    for item in v:
        neg = item.startswith("-")
        model[int(item.lstrip("-")[1:])] = not neg
    sat = lambda c: any(model.get(abs(x), False) == (x > 0) for x in c)
    if not all(sat(c) for c in hard):
        return "model breaks a hard clause"
    cost = sum(w for w, c in soft if not sat(c))
    if cost != ans[1]:
        return "model costs %d, last o is %s" % (cost, ans[1])
    return None


# ---------------------------------------------------------------- instances

def max3sat_hard(rng, n, hard_ratio, soft_ratio):
    def clause():
        vs = rng.sample(range(1, n + 1), 3)
        return [v if rng.random() < 0.5 else -v for v in vs]
    hard = [clause() for _ in range(int(n * hard_ratio))]
    soft = [(rng.randint(1, 10), clause()) for _ in range(int(n * soft_ratio))]
    return n, hard, soft


def weighted_vertex_cover(rng, n, p):
    edges = [(u, v) for u in range(1, n + 1) for v in range(u + 1, n + 1) if rng.random() < p]
    hard = [[u, v] for u, v in edges]
    soft = [(rng.randint(1, 30), [-u]) for u in range(1, n + 1)]
    return n, hard, soft


def scheduling(rng, jobs, slots, conflict_p):
    """Each job takes exactly one slot; conflicting jobs never share one;
    each job has a preference cost for each slot (soft: "not in slot s")."""
    var = lambda j, s: j * slots + s + 1
    hard = []
    for j in range(jobs):
        hard.append([var(j, s) for s in range(slots)])
        for s in range(slots):
            for t in range(s + 1, slots):
                hard.append([-var(j, s), -var(j, t)])
    for j in range(jobs):
        for k in range(j + 1, jobs):
            if rng.random() < conflict_p:
                for s in range(slots):
                    hard.append([-var(j, s), -var(k, s)])
    soft = []
    for j in range(jobs):
        for s in range(slots):
            c = rng.choice((0, 0, 1, 2, 5, 10))
            if c:
                soft.append((c, [-var(j, s)]))
    return jobs * slots, hard, soft


def generated(rng, folder):
    out = []

    def put(name, problem):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(old_format_text(*problem))
        out.append(path)

    for i, (n, h, s) in enumerate([(40, 2.0, 3.0), (60, 2.0, 3.0), (80, 2.5, 3.0), (100, 2.0, 2.5),
                                   (120, 2.0, 2.0), (150, 1.5, 2.0), (200, 1.0, 1.5), (60, 3.5, 4.0)]):
        put("max3sat_hard_%d_%d.wcnf" % (n, i), max3sat_hard(rng, n, h, s))
    for i, (n, p) in enumerate([(30, 0.2), (50, 0.1), (70, 0.08), (90, 0.06), (120, 0.05), (150, 0.04),
                                (200, 0.03), (60, 0.3)]):
        put("wvcover_%d_%d.wcnf" % (n, i), weighted_vertex_cover(rng, n, p))
    for i, (j, s, p) in enumerate([(8, 3, 0.3), (12, 4, 0.3), (16, 4, 0.3), (20, 5, 0.25), (25, 5, 0.25),
                                   (30, 6, 0.2), (40, 6, 0.15), (15, 3, 0.4)]):
        put("sched_%d_%d_%d.wcnf" % (j, s, i), scheduling(rng, j, s, p))
    return out


def shared(folder, subfolders):
    paths = []
    for sub in subfolders:
        manifest = os.path.join(folder, sub, "MANIFEST.tsv")
        if not os.path.exists(manifest):
            continue
        with open(manifest) as f:
            next(f)
            for line in f:
                name = line.split("\t")[0]
                if name.endswith(".wcnf"):
                    paths.append(os.path.join(folder, sub, name))
    return paths


# ---------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--parvel", required=True)
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--shared", default=DEFAULT_SHARED)
    ap.add_argument("--no-shared", action="store_true")
    ap.add_argument("--no-generated", action="store_true")
    ap.add_argument("--quirks", action="store_true")
    ap.add_argument("--no-sat4j", action="store_true")
    ap.add_argument("--keep", help="write the generated instances here")
    ap.add_argument("--seed", type=int, default=11)
    args = ap.parse_args()
    parvel = os.path.abspath(args.parvel)
    rng = random.Random(args.seed)
    folder = args.keep or tempfile.mkdtemp(prefix="wcnfbench")
    os.makedirs(folder, exist_ok=True)

    instances = []
    quirks = set()
    if not args.no_shared:
        instances += shared(args.shared, ["old-format", "new-format"])
        if args.quirks:
            q = shared(args.shared, ["quirks"])
            quirks = set(q)
            instances += q
    if not args.no_generated:
        instances += generated(rng, folder)
    solvers = ["parvel", "clasp"] + ([] if args.no_sat4j else ["sat4j"])

    # The peers read only the classic layout: give them a converted copy.
    problems, peer_path = {}, {}
    for path in instances:
        problems[path] = read_wcnf(path)
        if problems[path][0] is None:
            conv = os.path.join(folder, "converted_" + os.path.basename(path))
            with open(conv, "w") as f:
                f.write(old_format_text(*problems[path]))
            peer_path[path] = conv
        else:
            peer_path[path] = path

    results = {}

    def task(path, solver):
        p = path if solver == "parvel" else peer_path[path]
        text, cpu, mem, to = run_measured(solver_cmd(solver, parvel, p), args.timeout)
        ans, v = parse_answer(text)
        if to:
            ans = ("UNKNOWN", None)
        return path, solver, (ans, cpu, mem, to, v)

    with ThreadPoolExecutor(max_workers=args.jobs) as ex:
        futs = [ex.submit(task, p, s) for p in instances for s in solvers]
        for f in futs:
            path, solver, r = f.result()
            results[(path, solver)] = r

    bad, odd = [], []
    print(("%-52s" + " %-24s" * len(solvers)) % ("instance", *solvers))
    for path in instances:
        row = []
        for s in solvers:
            (ans, val), cpu, mem, to, _ = results[(path, s)]
            a = ans if val is None else "%s %d" % (ans, val)
            row.append("%s %s" % (a, "timeout" if to else "%.2fs" % cpu))
        name = os.path.relpath(path, args.shared) if path.startswith(args.shared) else os.path.basename(path)
        print(("%-52s" + " %-24s" * len(solvers)) % (name[:52], *row))
        known = [(s, results[(path, s)][0]) for s in solvers if results[(path, s)][0][0] != "UNKNOWN"]
        why = None
        if len({a for _, a in known}) > 1:
            why = "disagreement: %s" % known
        else:
            pr = results[(path, "parvel")]
            why = check_model(path, problems[path], pr[0], pr[4])
        if why:
            (odd if path in quirks else bad).append((name, why))

    def solved(s):
        return [p for p in instances if results[(p, s)][0][0] != "UNKNOWN"]

    print()
    for s in solvers:
        print("%-7s solved %3d / %d" % (s, len(solved(s)), len(instances)))
    for peer in solvers[1:]:
        both = [p for p in instances if p in solved("parvel") and p in solved(peer)]
        ratios = [max(results[(p, "parvel")][1], 0.005) / max(results[(p, peer)][1], 0.005) for p in both]
        if ratios:
            print("parvel / %-6s median CPU ratio %.2f over %d instances solved by both "
                  "(parvel total %.1fs, %s total %.1fs)" %
                  (peer, statistics.median(ratios), len(both),
                   sum(results[(p, "parvel")][1] for p in both), peer,
                   sum(results[(p, peer)][1] for p in both)))
        # Most instances take a few milliseconds for both; the ratio over
        # those that took one of the two a tenth of a second says more.
        busy = [p for p in both if max(results[(p, "parvel")][1], results[(p, peer)][1]) >= 0.1]
        busy_ratios = [results[(p, "parvel")][1] / max(results[(p, peer)][1], 0.005) for p in busy]
        if busy_ratios:
            print("  over the %d of them that took either at least 0.1 s: median CPU ratio %.2f" %
                  (len(busy), statistics.median(busy_ratios)))
        only_peer = [os.path.basename(p) for p in solved(peer) if p not in solved("parvel")]
        only_parvel = [os.path.basename(p) for p in solved("parvel") if p not in solved(peer)]
        print("  solved only by %s: %s" % (peer, ", ".join(only_peer) or "none"))
        print("  solved only by parvel: %s" % (", ".join(only_parvel) or "none"))

    print()
    for name, why in odd:
        print("QUIRK:", name, why)
    for name, why in bad:
        print("WRONG:", name, why)
    print("%d wrong answers" % len(bad))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
