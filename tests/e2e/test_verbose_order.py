"""With -verbose, an improving model's "o" line comes before the progress
table of the search that follows it.

An optimisation reports a model, adds a bound and searches again while the
printer writes the "o" line on another thread; the next search's header
must not overtake that line. The race is rare, so the run is repeated many
times, several at once, and the order is checked in every output.
"""

import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

RUNS = 400
PARALLEL = 8
RULE = "c " + "=" * 86
HEADER = "c | Restarts |  Conflicts  |  Learned  |  Deleted  | Del% | Reduce |   Units learned   |"
# A first search finds x1 alone (cost -1); at least one more proves it
# optimal (improving from above needs one, lower bounds from cores a few).
INSTANCE = "+1 ~x1 +1 ~x2 +1 ~x3 >= 2 ;\nmin: -1 x1 -1 x2 -1 x3 ;\n"


def order_fault(out):
    """What is out of order in one run's standard output, or None."""
    lines = out.splitlines()
    tables = 0
    open_table = False
    i = 0
    o_lines = 0
    tables_before_o = 0
    while i < len(lines):
        line = lines[i]
        if line == RULE and i + 2 < len(lines) and lines[i + 1] == HEADER and lines[i + 2] == RULE:
            if open_table:
                return "a table header inside an open table at line %d" % (i + 1)
            open_table = True
            tables += 1
            i += 3
            continue
        if line == RULE and open_table:
            open_table = False
        elif line.startswith("o "):
            if open_table:
                return "an o line inside the table of the next search at line %d" % (i + 1)
            o_lines += 1
            tables_before_o = tables
        elif line.startswith("c | ") and not open_table and tables > 0 and "Number of" not in line:
            return "a progress row outside a table at line %d" % (i + 1)
        i += 1
    if o_lines != 1 or tables_before_o < 1 or tables <= tables_before_o or open_table:
        return "expected one o line between closed tables, got %d tables (%d before it), %d o lines" % (
            tables, tables_before_o, o_lines)
    if "s OPTIMUM FOUND" not in lines or lines.index("s OPTIMUM FOUND") < lines.index("o -1"):
        return "no answer after the o line"
    return None


def run_once(parvel, path):
    p = subprocess.run([parvel, "-verbose", path], capture_output=True, text=True, timeout=60)
    if p.returncode != 0:
        return "exit status %d" % p.returncode, p.stdout
    return order_fault(p.stdout), p.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--parvel", required=True)
    ap.add_argument("--runs", type=int, default=RUNS)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "order.opb")
        with open(path, "w") as f:
            f.write(INSTANCE)
        with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
            results = list(pool.map(lambda _: run_once(args.parvel, path), range(args.runs)))
    faults = [(k, fault, out) for k, (fault, out) in enumerate(results) if fault]
    for k, fault, out in faults[:3]:
        print("FAIL run %d: %s\n%s" % (k, fault, out))
    print("%d runs, %d out of order" % (len(results), len(faults)))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
