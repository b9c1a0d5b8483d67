"""The figures of a benchmark run, its result files and its cactus plot.

Per suite and solver: instances solved (a verified answer within the CPU
limit), wrong answers, PAR-2 (mean CPU seconds, an unsolved instance
counting twice the limit), the median CPU ratio parvel / peer over the
instances that take measurable time (either of the two at least
MEASURABLE seconds and at least one of them solved, an unsolved run
counting the limit), time per conflict (median of CPU / conflicts over the
solved instances with at least MEASURABLE seconds and 100 conflicts, and
the median ratio parvel / peer over the instances where both have one) and
peak resident memory (median and maximum over the solved runs, and the
median ratio parvel / peer over the instances both solved).
"""

import csv
import json
import statistics

MEASURABLE = 0.1
FLOOR = 0.01       # shorter runs are compared as this long


def _median(xs):
    return statistics.median(xs) if xs else None


def summarise(rows, solvers, limit):
    """rows: result dicts of one suite; returns {solver: figures}."""
    by = {}
    for r in rows:
        by.setdefault(r["instance"], {})[r["solver"]] = r
    insts = list(by)

    def t(r):
        return r["cpu"] if r["verdict"] == "ok" else limit

    def per_conflict(r):
        if r["verdict"] == "ok" and r["conflicts"] and r["conflicts"] >= 100 and r["cpu"] >= MEASURABLE:
            return r["cpu"] / r["conflicts"]
        return None

    out = {}
    for s in solvers:
        mine = [by[i][s] for i in insts if s in by[i]]
        solved = [r for r in mine if r["verdict"] == "ok"]
        f = {
            "instances": len(mine),
            "solved": len(solved),
            "wrong": sum(1 for r in mine if r["verdict"] == "wrong"),
            "par2": sum(r["cpu"] if r["verdict"] == "ok" else 2 * limit for r in mine) / len(mine) if mine else None,
            "cpu_solved": sum(r["cpu"] for r in solved),
            "us_per_conflict": None,
            "rss_median": _median([r["rss"] for r in solved if r["rss"]]),
            "rss_max": max([r["rss"] for r in solved if r["rss"]], default=None),
        }
        pc = [x for x in (per_conflict(r) for r in mine) if x is not None]
        if pc:
            f["us_per_conflict"] = _median(pc) * 1e6
        if s != "parvel" and "parvel" in solvers:
            ratios, confl, mem, slower = [], [], [], []
            for i in insts:
                p, q = by[i].get("parvel"), by[i].get(s)
                if not p or not q:
                    continue
                if "ok" in (p["verdict"], q["verdict"]) and max(t(p), t(q)) >= MEASURABLE:
                    ratios.append(max(t(p), FLOOR) / max(t(q), FLOOR))
                    slower.append((ratios[-1], i))
                a, b = per_conflict(p), per_conflict(q)
                if a and b:
                    confl.append(a / b)
                if p["verdict"] == q["verdict"] == "ok" and p["rss"] and q["rss"]:
                    mem.append(p["rss"] / q["rss"])
            f["cpu_ratio"] = _median(ratios)
            f["cpu_ratio_n"] = len(ratios)
            f["cpu_ratio_max"], f["cpu_ratio_max_instance"] = max(slower, default=(None, None))
            f["conflict_ratio"] = _median(confl)
            f["conflict_ratio_n"] = len(confl)
            f["rss_ratio"] = _median(mem)
        out[s] = f
    return out


def _fmt(x, pattern="%.2f"):
    return "-" if x is None else pattern % x


def table(summary, solvers):
    """Markdown table of one suite's figures."""
    head = ("| solver | solved | wrong | PAR-2 s | CPU s solved | parvel/solver CPU median (n) | max "
            "| us/conflict | parvel/solver per conflict (n) | RSS median MiB | RSS max MiB | parvel/solver RSS |")
    lines = [head, "|---" * (head.count("|") - 1) + "|"]
    for s in solvers:
        f = summary[s]
        ratio = "-" if s == "parvel" else "%s (%d) | %s" % (_fmt(f["cpu_ratio"]), f["cpu_ratio_n"],
                                                            _fmt(f["cpu_ratio_max"]))
        if s == "parvel":
            ratio += " | -"
        cratio = "-" if s == "parvel" else "%s (%d)" % (_fmt(f["conflict_ratio"]), f["conflict_ratio_n"])
        lines.append("| %s | %d/%d | %d | %s | %.1f | %s | %s | %s | %s | %s | %s |" % (
            s, f["solved"], f["instances"], f["wrong"], _fmt(f["par2"]), f["cpu_solved"], ratio, _fmt(f["us_per_conflict"], "%.1f"),
            cratio, _fmt(f["rss_median"], "%.1f"), _fmt(f["rss_max"], "%.1f"),
            "-" if s == "parvel" else _fmt(f["rss_ratio"])))
    return "\n".join(lines)


FIELDS = ["suite", "instance", "solver", "verdict", "status", "value", "cpu", "wall", "rss", "conflicts",
          "exit", "note"]


def write_csv(path, rows):
    with open(path, "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=FIELDS, extrasaction="ignore")
        w.writeheader()
        for r in rows:
            w.writerow(r)


def write_json(path, doc):
    with open(path, "w") as f:
        json.dump(doc, f, indent=1, sort_keys=False)
        f.write("\n")


def cactus(path, rows, solvers, limit, title):
    """Instances solved (vertical) against CPU seconds (horizontal, log),
    one line per solver."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        raise SystemExit("matplotlib is missing: apt-get install python3-matplotlib "
                         "(bench/run runs under /usr/bin/python3), or pass --no-plot")
    fig, ax = plt.subplots(figsize=(6.4, 4.0), dpi=100)
    total = len({(r["suite"], r["instance"]) for r in rows})
    colours = iter(plt.rcParams["axes.prop_cycle"].by_key()["color"])
    lowest = total
    for s in solvers:
        times = sorted(max(r["cpu"], FLOOR) for r in rows if r["solver"] == s and r["verdict"] == "ok")
        if not times:
            continue
        lowest = min(lowest, sum(1 for x in times if x <= FLOOR))
        xs, ys = [FLOOR], [0]
        for k, x in enumerate(times, 1):
            xs += [x, x]
            ys += [k - 1, k]
        xs.append(limit)
        ys.append(len(times))
        ax.plot(xs, ys, label="%s (%d)" % (s, len(times)), linewidth=1.8 if s == "parvel" else 1.1,
                color="black" if s == "parvel" else next(colours))
    ax.set_xscale("log")
    ax.set_xlim(FLOOR, limit)
    # The instances every solver decides at once say nothing: the axis
    # starts near the fewest solved within the shortest time.
    ax.set_ylim(max(0, lowest - total // 20), total + 1)
    ax.set_xlabel("CPU time (s)")
    ax.set_ylabel("instances solved (of %d)" % total)
    ax.set_title(title, fontsize=10)
    ax.grid(True, which="major", alpha=0.3)
    ax.legend(loc="lower right", fontsize=8)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)
