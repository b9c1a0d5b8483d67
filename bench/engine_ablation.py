#!/usr/bin/env python3
"""Ablation of the engine's techniques: each one turned off in turn.

    bench/engine_ablation.py --bench-bin PATH [--timeout S] [--jobs N]
                             [--off LIST] [--only TEXT] [FILE|DIR ...]

Runs engine_bench (bench/engine_bench.cpp, built with -DPARVEL_BENCH=ON)
on every instance with the options parvel uses for a .cnf file, then once
per technique with that one turned off (`--off` limits the set; names as
`engine_bench --off list` prints them). Instances: the CNF files named, or every .cnf in the folders
named; by default the generated sat-quick and sat-medium suites of
bench/run (suite_sat.py) and the shared medium folder. Files with a SATLIB "%" trailer are cut there.

Prints one row per configuration: solved, PAR-2 (CPU seconds, twice the
timeout for an unsolved instance), the median of its CPU time over the
default's on the instances both solve, the median time per conflict and per
propagation, and the total conflicts. Answers are compared with the default
configuration's; a disagreement is reported and makes the exit status 1.
"""

import argparse
import concurrent.futures
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import suite_sat  # noqa: E402

DEFAULT_MEDIUM = os.path.normpath(os.path.join(HERE, "..", "..", "shared", "bench", "cnf", "medium"))


def instances(paths, tmp):
    out = []
    if not paths:
        for table, seed in ((suite_sat.QUICK, 20240611), (suite_sat.MEDIUM, 20240612)):
            folder = os.path.join(tmp, str(seed))
            os.makedirs(folder, exist_ok=True)
            out.extend((i.name, i.path) for i in suite_sat.generated(table, seed, folder))
        paths = [DEFAULT_MEDIUM] if os.path.isdir(DEFAULT_MEDIUM) else []
    for p in paths:
        files = [os.path.join(p, f) for f in sorted(os.listdir(p)) if f.endswith(".cnf")] if os.path.isdir(p) else [p]
        for f in files:
            with open(f, errors="replace") as h:
                text = h.read()
            cut = re.search(r"^%", text, re.M)
            if cut:
                path = os.path.join(tmp, "cut-" + os.path.basename(f))
                with open(path, "w") as h:
                    h.write(text[:cut.start()])
            else:
                path = f
            out.append((os.path.basename(os.path.dirname(f)) + "/" + os.path.basename(f), path))
    return out


def run(binary, config, path, timeout):
    if config.startswith("+"):
        args = [binary, "--on", config[1:], path]
    else:
        args = [binary] + (["--off", config] if config else []) + [path]
    try:
        p = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    if p.returncode != 0:
        return {"status": "ERROR", "why": p.stderr.strip()[-200:]}
    return json.loads(p.stdout.strip().splitlines()[-1])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bench-bin", required=True, help="path of engine_bench")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--off", help="comma-separated techniques to ablate (default: every one)")
    ap.add_argument("--only", help="only the instances whose name holds this text")
    ap.add_argument("paths", nargs="*")
    a = ap.parse_args()
    techniques = a.off.split(",") if a.off else subprocess.run(
        [a.bench_bin, "--off", "list"], capture_output=True, text=True, check=True).stdout.split()
    configs = [""] + techniques
    with tempfile.TemporaryDirectory() as tmp:
        insts = [i for i in instances(a.paths, tmp) if not a.only or a.only in i[0]]
        jobs = [(c, name, path) for c in configs for name, path in insts]
        results = {}
        with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
            futs = {pool.submit(run, a.bench_bin, c, path, a.timeout): (c, name) for c, name, path in jobs}
            for f in concurrent.futures.as_completed(futs):
                results[futs[f]] = f.result()
    wrong = 0
    base = {name: results[("", name)] for name, _ in insts}
    print("| configuration | solved | PAR-2 s | CPU vs default (n) | us/conflict | ns/propagation | conflicts |")
    print("|---|---|---|---|---|---|---|")
    for c in configs:
        solved, par2, ratios, upc, npp, confl = 0, 0.0, [], [], [], 0
        for name, _ in insts:
            r = results[(c, name)]
            ok = r is not None and r["status"] in ("SAT", "UNSAT")
            b = base[name]
            if ok and b is not None and b["status"] in ("SAT", "UNSAT") and b["status"] != r["status"]:
                print("WRONG: %s with %s says %s, the default says %s" % (name, c, r["status"], b["status"]))
                wrong += 1
            if not ok:
                par2 += 2 * a.timeout
                continue
            solved += 1
            par2 += r["cpu"]
            confl += r["conflicts"]
            if b is not None and b["status"] in ("SAT", "UNSAT") and b["cpu"] >= 0.05 and r["cpu"] >= 0.05:
                ratios.append(r["cpu"] / b["cpu"])
            if r["conflicts"] >= 100 and r["cpu"] >= 0.05:
                upc.append(1e6 * r["cpu"] / r["conflicts"])
            if r["propagations"] >= 10000 and r["cpu"] >= 0.05:
                npp.append(1e9 * r["cpu"] / r["propagations"])
        med = lambda xs, f="%.2f": f % statistics.median(xs) if xs else "-"  # noqa: E731
        print("| %s | %d/%d | %.2f | %s (%d) | %s | %s | %d |" % (
            "default" if not c else (c[1:] + " on" if c.startswith("+") else c + " off"), solved, len(insts), par2 / max(len(insts), 1),
            med(ratios), len(ratios), med(upc, "%.1f"), med(npp, "%.0f"), confl))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
