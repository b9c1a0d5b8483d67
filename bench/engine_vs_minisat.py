#!/usr/bin/env python3
"""Benchmark of the search engine side by side with minisat.

    bench/engine_vs_minisat.py --parvel PATH [--timeout S] [--jobs N]
                               [--bench DIR] [--only SUBSTRING] [--no-generated]

Both solvers run on the same instances, one after the other for each
instance (the order alternates), with the same timeout. CPU time (user +
system of the child) and peak resident memory come from wait4. Instances:
the CNF sets under the shared benchmark folder (sat-small, unsat-small,
medium; files with a SATLIB "%" trailer are cut there) and generated ones
(random 3-SAT near the threshold, pigeon-hole, graph colouring, parity).

Checks: every parvel model is verified against the instance; answers are
compared with minisat's and with the manifest's known answer. Reports per
instance, then: instances solved by each, wrong answers, the median CPU
ratio parvel/minisat over instances minisat needs more than 0.5 s for, the
peak-memory ratio, and the time per conflict of each.

minisat comes from Debian (`apt-get install minisat`); the script installs
it when it is missing and it runs as root.
"""

import argparse
import concurrent.futures
import csv
import os
import random
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BENCH = os.path.normpath(os.path.join(HERE, "..", "..", "shared", "bench", "cnf"))
SETS = ("sat-small", "unsat-small", "medium")


# ---- instances ----

def cnf_text(nbvars, clauses):
    return "p cnf %d %d\n" % (nbvars, len(clauses)) + "".join(" ".join(map(str, c)) + " 0\n" for c in clauses)


def random_ksat(rng, n, ratio, k=3):
    clauses = []
    for _ in range(int(n * ratio)):
        vs = rng.sample(range(1, n + 1), k)
        clauses.append([v if rng.random() < 0.5 else -v for v in vs])
    return n, clauses


def pigeon_hole(p, h):
    var = lambda i, j: i * h + j + 1
    cs = [[var(i, j) for j in range(h)] for i in range(p)]
    for j in range(h):
        for i in range(p):
            for k in range(i + 1, p):
                cs.append([-var(i, j), -var(k, j)])
    return p * h, cs


def colouring(rng, n, edges, colours):
    """k-colouring of a random graph: one colour per vertex, ends differ."""
    var = lambda v, c: v * colours + c + 1
    cs = [[var(v, c) for c in range(colours)] for v in range(n)]
    for v in range(n):
        for c in range(colours):
            for d in range(c + 1, colours):
                cs.append([-var(v, c), -var(v, d)])
    seen = set()
    while len(seen) < edges:
        a, b = rng.sample(range(n), 2)
        if (min(a, b), max(a, b)) in seen:
            continue
        seen.add((min(a, b), max(a, b)))
        for c in range(colours):
            cs.append([-var(a, c), -var(b, c)])
    return n * colours, cs


def parity(rng, n, sat):
    """A chain of XORs x1 ^ ... ^ xn = b written twice, over two shuffled
    variable orders with Tseitin auxiliaries; contradictory when not `sat`."""
    clauses, nxt = [], [n]

    def xor_chain(order, rhs):
        acc = order[0]
        for x in order[1:]:
            nxt[0] += 1
            t = nxt[0]  # t = acc ^ x
            clauses.extend([[-t, acc, x], [-t, -acc, -x], [t, -acc, x], [t, acc, -x]])
            acc = t
        clauses.append([acc] if rhs else [-acc])

    order = list(range(1, n + 1))
    xor_chain(order[:], 1)
    rng.shuffle(order)
    xor_chain(order, 1 if sat else 0)
    return nxt[0], clauses


def generated():
    rng = random.Random(20240611)
    out = []
    for n in (250, 300, 350):
        for s in range(3):
            out.append(("gen/3sat-%d-%d" % (n, s), cnf_text(*random_ksat(rng, n, 4.26)), None))
    for p in (9, 10, 11):
        out.append(("gen/php-%d-%d" % (p, p - 1), cnf_text(*pigeon_hole(p, p - 1)), "UNSAT"))
    for n in (150, 200, 250):
        out.append(("gen/3col-%d" % n, cnf_text(*colouring(rng, n, int(n * 2.25), 3)), None))
    for n in (30, 40, 50):
        out.append(("gen/parity-%d-unsat" % n, cnf_text(*parity(rng, n, False)), "UNSAT"))
    out.append(("gen/parity-200-sat", cnf_text(*parity(rng, 200, True)), "SAT"))
    return out


def shared(bench):
    out = []
    for d in SETS:
        folder = os.path.join(bench, d)
        manifest = os.path.join(folder, "MANIFEST.tsv")
        if not os.path.exists(manifest):
            continue
        with open(manifest) as f:
            rows = list(csv.DictReader(f, delimiter="\t"))
        for row in rows:
            with open(os.path.join(folder, row["file"]), errors="replace") as f:
                text = f.read()
            cut = re.search(r"^%", text, re.M)
            if cut:
                text = text[:cut.start()]
            known = row.get("verified_here") if row.get("verified_here") in ("SAT", "UNSAT") else None
            out.append((d + "/" + row["file"], text, known))
    return out


# ---- running ----

def run_measured(args, timeout):
    """(stdout, exit status, cpu seconds, peak RSS in KiB, timed out).

    The solver runs under GNU time, which reports the solver's own peak: a
    child forked (or vforked) straight from this Python process would count
    this process's pages in its peak. The run gets a process group of its
    own so that a timeout kills the solver too."""
    with tempfile.TemporaryFile() as out, tempfile.NamedTemporaryFile("r") as meas:
        start = time.monotonic()
        cmd = [TIME, "-f", "%U %S %M", "-o", meas.name] + args
        pid = os.posix_spawn(cmd[0], cmd, os.environ, setsid=True,
                             file_actions=[(os.POSIX_SPAWN_DUP2, out.fileno(), 1),
                                           (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
        timed_out = False
        while True:
            got, status, _ = os.wait4(pid, os.WNOHANG)
            if got:
                break
            if time.monotonic() - start > timeout:
                os.killpg(pid, 9)
                os.wait4(pid, 0)
                timed_out = True
                break
            time.sleep(0.005)
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
        fields = meas.read().split()
    if timed_out or len(fields) < 3:
        return text, -1, timeout, 0, True
    # GNU time prints "Command exited with non-zero status N" first.
    user, system, rss = fields[-3:]
    code = os.waitstatus_to_exitcode(status)
    return text, code, float(user) + float(system), int(rss), False


def run_parvel(parvel, path, timeout):
    text, code, cpu, rss, to = run_measured([parvel, "-verbose", path], timeout)
    ans = None
    m = re.search(r"^s (\S+)", text, re.M)
    if not to and m:
        ans = {"SATISFIABLE": "SAT", "UNSATISFIABLE": "UNSAT"}.get(m.group(1))
    confl = re.search(r"^c nb conflicts: (\d+)", text, re.M)
    model = None
    if ans == "SAT":
        model = set()
        for line in text.splitlines():
            if line.startswith("v "):
                model.update(int(x) for x in line[2:].split())
    return dict(ans=ans, cpu=cpu, rss=rss, conflicts=int(confl.group(1)) if confl else None, model=model)


def run_minisat(minisat, path, timeout):
    text, code, cpu, rss, to = run_measured([minisat, path], timeout)
    ans = None if to else {10: "SAT", 20: "UNSAT"}.get(code)
    confl = re.search(r"^conflicts\s*:\s*(\d+)", text, re.M)
    return dict(ans=ans, cpu=cpu, rss=rss, conflicts=int(confl.group(1)) if confl else None)


def model_ok(text, model):
    for c in parse_clauses(text):
        if not any(l in model for l in c):
            return False
    return True


def parse_clauses(text):
    cur, out = [], []
    for line in text.splitlines():
        s = line.strip()
        if not s or s[0] in "cp":
            continue
        for tok in s.split():
            x = int(tok)
            if x == 0:
                out.append(cur)
                cur = []
            else:
                cur.append(x)
    return out


def bench_one(item, parvel, minisat, timeout, tmp, index):
    name, text, known = item
    path = os.path.join(tmp, "%04d.cnf" % index)
    with open(path, "w") as f:
        f.write(text)
    if index % 2 == 0:
        pv = run_parvel(parvel, path, timeout)
        ms = run_minisat(minisat, path, timeout)
    else:
        ms = run_minisat(minisat, path, timeout)
        pv = run_parvel(parvel, path, timeout)
    wrong = []
    if pv["ans"] == "SAT" and not model_ok(text, pv["model"]):
        wrong.append("parvel model fails the instance")
    for who, r in (("parvel", pv), ("minisat", ms)):
        if r["ans"] and known and r["ans"] != known:
            wrong.append("%s says %s, known %s" % (who, r["ans"], known))
    if pv["ans"] and ms["ans"] and pv["ans"] != ms["ans"]:
        wrong.append("parvel %s, minisat %s" % (pv["ans"], ms["ans"]))
    os.unlink(path)
    return name, pv, ms, wrong


TIME = "/usr/bin/time"


def ensure_tools():
    """minisat and GNU time, installed from Debian when missing (as root)."""
    missing = [pkg for pkg, path in (("minisat", shutil.which("minisat")), ("time", shutil.which(TIME)))
               if not path]
    if missing and os.geteuid() == 0 and shutil.which("apt-get"):
        subprocess.run(["apt-get", "install", "-y"] + missing, check=False, stdout=subprocess.DEVNULL)
    if not os.path.exists(TIME):
        sys.exit("GNU time is not installed (apt-get install time)")
    return ensure_minisat()


def ensure_minisat():
    p = shutil.which("minisat")
    if p:
        return p
    if os.geteuid() == 0 and shutil.which("apt-get"):
        subprocess.run(["apt-get", "install", "-y", "minisat"], check=False, stdout=subprocess.DEVNULL)
    return shutil.which("minisat")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--parvel", required=True)
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--bench", default=DEFAULT_BENCH)
    ap.add_argument("--only", default="")
    ap.add_argument("--no-generated", action="store_true")
    a = ap.parse_args()
    minisat = ensure_tools()
    if not minisat:
        sys.exit("minisat is not installed (apt-get install minisat)")
    parvel = os.path.abspath(a.parvel)
    items = shared(a.bench) + ([] if a.no_generated else generated())
    items = [it for it in items if a.only in it[0]]
    print("%d instances, timeout %gs, %d jobs" % (len(items), a.timeout, a.jobs), flush=True)
    results = []
    with tempfile.TemporaryDirectory() as tmp, concurrent.futures.ThreadPoolExecutor(a.jobs) as ex:
        futs = [ex.submit(bench_one, it, parvel, minisat, a.timeout, tmp, i) for i, it in enumerate(items)]
        for f in futs:
            name, pv, ms, wrong = f.result()
            results.append((name, pv, ms, wrong))
            fmt = lambda r: "%-5s %7.2fs %7.1fMB %9s" % (
                r["ans"] or "-", r["cpu"], r["rss"] / 1024, r["conflicts"] if r["conflicts"] is not None else "-")
            print("%-60s parvel %s | minisat %s %s" % (name[:60], fmt(pv), fmt(ms), " ".join(wrong)), flush=True)
    summarise(results, a.timeout)


def summarise(results, timeout):
    wrong = [(n, w) for n, _, _, w in results if w]
    solved_pv = sum(1 for _, pv, _, _ in results if pv["ans"])
    solved_ms = sum(1 for _, _, ms, _ in results if ms["ans"])
    # Over instances minisat needs more than 0.5 s for; a timeout counts as
    # the timeout.
    ratios = []
    for _, pv, ms, _ in results:
        if ms["cpu"] > 0.5 or not ms["ans"]:
            t_pv = pv["cpu"] if pv["ans"] else timeout
            t_ms = ms["cpu"] if ms["ans"] else timeout
            if pv["ans"] or ms["ans"]:
                ratios.append(t_pv / t_ms)
    mem = [pv["rss"] / ms["rss"] for _, pv, ms, _ in results if ms["rss"] > 0]
    mem_big = [pv["rss"] / ms["rss"] for _, pv, ms, _ in results if ms["rss"] > 0 and ms["cpu"] > 0.5]
    per_confl = []
    for _, pv, ms, _ in results:
        if pv["ans"] and ms["ans"] and pv["conflicts"] and ms["conflicts"] and pv["cpu"] > 0.2 and ms["cpu"] > 0.2:
            per_confl.append(((pv["cpu"] / pv["conflicts"]), (ms["cpu"] / ms["conflicts"])))
    print()
    print("instances: %d" % len(results))
    print("solved: parvel %d, minisat %d (timeout %gs)" % (solved_pv, solved_ms, timeout))
    print("wrong answers: %d" % len(wrong))
    for n, w in wrong:
        print("  %s: %s" % (n, "; ".join(w)))
    if ratios:
        print("median CPU ratio parvel/minisat where minisat > 0.5 s: %.3f over %d instances (geometric mean %.3f)"
              % (statistics.median(ratios), len(ratios), statistics.geometric_mean(ratios)))
    if mem:
        print("peak memory ratio parvel/minisat: median %.2f, max %.2f (over instances minisat > 0.5 s: median %.2f, max %.2f)"
              % (statistics.median(mem), max(mem), statistics.median(mem_big) if mem_big else 0,
                 max(mem_big) if mem_big else 0))
    if per_confl:
        pv_us = statistics.median(p for p, _ in per_confl) * 1e6
        ms_us = statistics.median(m for _, m in per_confl) * 1e6
        rat = statistics.median(p / m for p, m in per_confl)
        print("time per conflict: parvel median %.1f us, minisat median %.1f us, median ratio %.2f over %d instances"
              % (pv_us, ms_us, rat, len(per_confl)))


if __name__ == "__main__":
    main()
