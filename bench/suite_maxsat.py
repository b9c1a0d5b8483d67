"""MaxSAT suites: generated weighted partial MaxSAT and the shared WCNF folders.

maxsat holds random max-3-SAT with hard clauses, weighted vertex cover and a
scheduling-like family (jobs in slots, conflicts hard, slot preferences
soft). shared-wcnf is the old-format and new-format shared folders with
their manifest optima; the peers read only the classic layout, so they get
new-format files converted (top = sum of soft weights + 1). The quirks
folder is left out: its files mean different things to different readers.
"""

import os
import random

from instances import Instance, MissingSet, check_wcnf, manifest_answer, old_format_text, read_manifest, read_wcnf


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
    var = lambda j, s: j * slots + s + 1  # noqa: E731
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


def generated(folder, seed=11):
    rng = random.Random(seed)
    out = []

    def put(name, problem):
        path = os.path.join(folder, name + ".wcnf")
        with open(path, "w") as f:
            f.write(old_format_text(*problem))
        out.append(Instance("gen/" + name, path, "wcnf"))

    for i, (n, h, s) in enumerate([(40, 2.0, 3.0), (60, 2.0, 3.0), (80, 2.5, 3.0), (100, 2.0, 2.5),
                                   (120, 2.0, 2.0), (150, 1.5, 2.0), (200, 1.0, 1.5), (60, 3.5, 4.0)]):
        put("max3sat_hard_%d_%d" % (n, i), max3sat_hard(rng, n, h, s))
    for i, (n, p) in enumerate([(30, 0.2), (50, 0.1), (70, 0.08), (90, 0.06), (120, 0.05), (150, 0.04),
                                (200, 0.03), (60, 0.3)]):
        put("wvcover_%d_%d" % (n, i), weighted_vertex_cover(rng, n, p))
    for i, (j, s, p) in enumerate([(8, 3, 0.3), (12, 4, 0.3), (16, 4, 0.3), (20, 5, 0.25), (25, 5, 0.25),
                                   (30, 6, 0.2), (40, 6, 0.15), (15, 3, 0.4)]):
        put("sched_%d_%d_%d" % (j, s, i), scheduling(rng, j, s, p))
    return out


def shared(wcnf_root, folder):
    if not os.path.isdir(wcnf_root):
        raise MissingSet("no shared WCNF folder at %s" % wcnf_root)
    out = []
    for sub in ("old-format", "new-format"):
        for name, row in read_manifest(os.path.join(wcnf_root, sub), (".wcnf",)):
            path = os.path.join(wcnf_root, sub, name)
            inst = Instance(sub + "/" + name, path, "wcnf", manifest_answer(row))
            problem = read_wcnf(path)
            if problem[0] is None:
                inst.peer_path = os.path.join(folder, "classic-" + name)
                with open(inst.peer_path, "w") as f:
                    f.write(old_format_text(*problem))
            out.append(inst)
    return out


SUITES = {
    "maxsat": dict(fmt="wcnf", peers=("clasp", "sat4j"),
                   about="generated max-3-SAT with hard clauses, weighted vertex cover, scheduling",
                   instances=lambda ctx: generated(ctx.folder("maxsat"))),
    "shared-wcnf": dict(fmt="wcnf", peers=("clasp", "sat4j"),
                        about="shared WCNF old-format and new-format folders (manifest optima)",
                        instances=lambda ctx: shared(os.path.join(ctx.shared, "wcnf"), ctx.folder("shared-wcnf"))),
}
CHECK = {"wcnf": check_wcnf}
