"""Ablation of the engine's techniques: each one turned off in turn.

Builds the engine_bench executable (bench/engine_bench.cpp, a Release build
with PARVEL_BENCH=ON in build/bench) and runs it on every instance with the
options parvel uses for a .cnf file, then once per technique with that one
turned off (names as `engine_bench --off list` prints them). Instances: the generated sat-quick and sat-medium suites and
the shared medium CNF folder (a file with a SATLIB "%" trailer cut there);
--only narrows them, --limit is the CPU limit of each run and --repeat
keeps the fastest of several runs.

One row per configuration: solved, PAR-2 (CPU seconds, twice the limit for
an unsolved instance), the median of its CPU time over the default's on the
instances both solve in at least 0.05 s, the same median for conflicts on
the instances both solve with at least 100 (a deterministic figure,
unmoved by the machine's load), the median time per
conflict and per propagation, and the totals of conflicts and propagations
over the solved instances. An answer that differs from the default's is a
wrong answer of the configuration.
"""

import json
import os
import statistics
import subprocess

import harness
import suite_sat
from instances import ROOT, MissingSet

MIN_CPU = 0.05
MIN_CONFLICTS = 100


def configurations(exe):
    """("", "off NAME" ...): the default, then each technique off."""
    names = subprocess.run([exe, "--off", "list"], capture_output=True, text=True, check=True).stdout.split()
    return [""] + ["off " + n for n in names]


def label(config):
    return "default" if not config else "%s %s" % (config.split()[1], config.split()[0])


def instances(ctx):
    out = [i for table, seed, name in ((suite_sat.QUICK, 20240611, "sat-quick"),
                                       (suite_sat.MEDIUM, 20240612, "sat-medium"))
           for i in suite_sat.generated(table, seed, ctx.folder(name))]
    medium = os.path.join(ctx.shared, "cnf")
    if not os.path.isdir(medium):
        raise MissingSet("no shared CNF folder at %s" % medium)
    out += [i for i in suite_sat.shared(medium, ctx.folder("ablation-shared")) if i.name.startswith("medium/")]
    return [i for i in out if ctx.args.only in i.name]


def measure(exe, config, path, limit, repeat):
    """The counters of the fastest of `repeat` runs (a dict with "status"),
    or None when the run did not finish within the limit."""
    best = None
    for _ in range(repeat):
        r = harness.measured([exe] + (["--" + config.split()[0], config.split()[1]] if config else []) + [path],
                             limit)
        lines = r.out.strip().splitlines()
        if r.timed_out or r.status != 0 or not lines:
            return best
        got = json.loads(lines[-1])
        got["cpu"] = r.cpu
        if got["status"] not in ("SAT", "UNSAT"):
            return best
        if best is None or got["cpu"] < best["cpu"]:
            best = got
    return best


def summarise(results, configs, names, limit):
    """{config: figures} from results[(config, instance)] (counters or
    None), and the wrong answers: (instance, config, its answer, the
    default's)."""
    figs, wrong = {}, []
    for c in configs:
        solved, par2, cpu, confl, upc, npp, tc, tp = 0, 0.0, [], [], [], [], 0, 0
        for n in names:
            r, b = results[(c, n)], results[("", n)]
            if r is None:
                par2 += 2 * limit
                continue
            if b is not None and r["status"] != b["status"]:
                wrong.append((n, c, r["status"], b["status"]))
            solved += 1
            par2 += r["cpu"]
            tc += r["conflicts"]
            tp += r["propagations"]
            if b is not None and b["cpu"] >= MIN_CPU and r["cpu"] >= MIN_CPU:
                cpu.append(r["cpu"] / b["cpu"])
            if b is not None and b["conflicts"] >= MIN_CONFLICTS and r["conflicts"] >= MIN_CONFLICTS:
                confl.append(r["conflicts"] / b["conflicts"])
            if r["conflicts"] >= 100 and r["cpu"] >= MIN_CPU:
                upc.append(1e6 * r["cpu"] / r["conflicts"])
            if r["propagations"] >= 10000 and r["cpu"] >= MIN_CPU:
                npp.append(1e9 * r["cpu"] / r["propagations"])
        med = lambda xs: statistics.median(xs) if xs else None  # noqa: E731
        figs[label(c)] = dict(solved=solved, instances=len(names), par2=round(par2 / max(len(names), 1), 3),
                              cpu_vs_default=med(cpu), conflicts_vs_default=med(confl), compared=len(cpu),
                              us_per_conflict=med(upc), ns_per_propagation=med(npp), conflicts=tc,
                              propagations=tp)
    return figs, wrong


def table(figs):
    f = lambda x, p="%.2f": "-" if x is None else p % x  # noqa: E731
    lines = ["| configuration | solved | PAR-2 s | CPU vs default (n) | conflicts vs default | us/conflict | "
             "ns/propagation | conflicts | propagations |", "|---|---|---|---|---|---|---|---|---|"]
    for name, g in figs.items():
        lines.append("| %s | %d/%d | %.2f | %s (%d) | %s | %s | %s | %d | %d |" % (
            name, g["solved"], g["instances"], g["par2"], f(g["cpu_vs_default"]), g["compared"],
            f(g["conflicts_vs_default"]), f(g["us_per_conflict"], "%.1f"), f(g["ns_per_propagation"], "%.0f"), g["conflicts"],
            g["propagations"]))
    return "\n".join(lines)


def run(ctx):
    """(rows, figures): one row per configuration and instance."""
    import concurrent.futures
    args = ctx.args
    exe = harness.bench_executable("engine_bench")
    try:
        insts = instances(ctx)
    except MissingSet as e:
        raise SystemExit("bench/run: suite ablation: %s" % e)
    if not insts:
        raise SystemExit("bench/run: suite ablation: no instance matches --only %r" % args.only)
    configs = configurations(exe)
    results, rows = {}, []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futs = {pool.submit(measure, exe, c, i.path, args.limit, args.repeat): (c, i) for c in configs for i in insts}
        for fut in concurrent.futures.as_completed(futs):
            c, i = futs[fut]
            r = results[(c, i.name)] = fut.result()
            rows.append(dict(suite="ablation", instance=i.name, solver=label(c),
                             verdict="ok" if r is not None else "unsolved",
                             status=r["status"] if r else "UNKNOWN", value=None,
                             cpu=round(r["cpu"], 4) if r else args.limit, wall=0, rss=0,
                             conflicts=r["conflicts"] if r else None, exit=0, note=""))
            print("%-40s %-18s %s" % (i.name[:40], label(c), "%s %.2fs" % (r["status"], r["cpu"]) if r else "-"),
                  flush=True)
    figs, wrong = summarise(results, configs, [i.name for i in insts], args.limit)
    for n, c, got, base in wrong:
        for row in rows:
            if row["instance"] == n and row["solver"] == label(c):
                row["verdict"], row["note"] = "wrong", "says %s, the default says %s" % (got, base)
    print("\n## ablation (%d instances, limit %gs)\n" % (len(insts), args.limit))
    print(table(figs))
    return rows, figs


SUITES = {
    "ablation": dict(fmt="ablation", peers=(), run=run,
                     about="each engine technique off in turn (engine_bench counters), on the generated and "
                           "shared medium CNF"),
}
