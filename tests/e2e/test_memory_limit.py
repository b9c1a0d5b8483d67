#!/usr/bin/env python3
"""Memory exhaustion anywhere ends in one clear message and status 1.

Two parts:

- A sweep of address-space limits, from the smallest at which the binary
  loads upwards, over every mode on small instances that allocate during
  reading, building and searching. Wherever the limit strikes, the run must
  either finish exactly as it does without a limit, or exit with status 1
  after exactly one line "<context>: out of memory" (or "... out of memory
  (cannot start a thread)") on standard error, its standard output being a
  prefix of the unlimited run's. An abort, a signal, another status or a
  different answer is a failure.
- The address-space cap parvel sets on itself, so that running out on an
  overcommitting system is a failed allocation that gets reported instead
  of the kernel's silent kill: read from /proc while parvel waits on a FIFO
  for its input.

Both parts are skipped for sanitizer builds, whose shadow memory needs far
more address space than any limit here.
"""

import concurrent.futures
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import pvtest  # noqa: E402

# Sets the address-space limit, then becomes parvel.
LIMIT_WRAPPER = (
    "import os, resource, sys\n"
    "limit = int(sys.argv[1]) * 1024 * 1024\n"
    "resource.setrlimit(resource.RLIMIT_AS, (limit, limit))\n"
    "os.execv(sys.argv[2], sys.argv[2:])\n"
)

MiB = 1024 * 1024


def limited(parvel, limit_mb, args, cwd):
    p = subprocess.run([sys.executable, "-c", LIMIT_WRAPPER, str(limit_mb), parvel] + args,
                       cwd=cwd, capture_output=True, stdin=subprocess.DEVNULL, timeout=120)
    return p.stdout, p.stderr, p.returncode


def pigeonhole_cnf(holes):
    return pvtest.dimacs_text(*pvtest.pigeon_hole(holes + 1, holes))


def instances():
    """File name -> content: small, but each mode allocates while it works."""
    files = {"php.cnf": pigeonhole_cnf(6), "mus.cnf": pigeonhole_cnf(4)}
    # Satisfiable, with a few thousand models to count.
    files["sat.cnf"] = pvtest.dimacs_text(14, [[1, 2, 3], [-1, -2], [4, 5, -6], [7, -8, 9], [10, 11, 12, 13, 14]])
    # A knapsack: several improving models before the optimum.
    n = 24
    opb = ["min: " + " ".join(f"+{(i * 7) % 11 + 1} x{i}" for i in range(1, n + 1)) + " ;"]
    opb.append(" ".join(f"+{(i * 5) % 13 + 1} x{i}" for i in range(1, n + 1)) + " >= 60 ;")
    for i in range(1, n, 3):
        opb.append(f"+1 ~x{i} +1 ~x{i + 1} >= 1 ;")
    files["knap.opb"] = "\n".join(opb) + "\n"
    wcnf = [f"p wcnf 20 60 100"]
    for i in range(1, 20):
        wcnf.append(f"100 -{i} -{i + 1} 0")
    for i in range(1, 21):
        wcnf.append(f"{i % 5 + 1} {i} 0")
    files["soft.wcnf"] = "\n".join(wcnf) + "\n"
    files["set.bf"] = "{" + ", ".join(f"v{i}" for i in range(60)) + "} & (v3 | v7 -> ^v59);\n" + \
        " ; ".join(f"(a{i} = ^b{i})" for i in range(200)) + "\n"
    return files


MODES = [
    ["php.cnf"],
    ["-verbose", "php.cnf"],
    ["-certified", "php.cnf"],
    ["-count", "sat.cnf"],
    ["-count", "-verbose", "sat.cnf"],
    ["knap.opb"],
    ["soft.wcnf"],
    ["set.bf"],
    ["-mus", "mus.cnf"],
]

# Verbose output carries timings, which differ from run to run.
def comparable(args, out):
    if "-verbose" in args and "-count" not in args:
        return b"\n".join(l for l in out.split(b"\n") if not l.startswith(b"c "))
    return out


def smallest_loading_limit(parvel, cwd):
    """The smallest limit in MiB at which the binary loads.

    Below it a dynamically linked binary is refused by the loader (status
    127) and a static one cannot be mapped, which the kernel answers by
    killing the process with SIGSEGV before it runs an instruction."""
    for mb in range(2, 200):
        out, err, status = limited(parvel, mb, ["-help"], cwd)
        if status == 127 or (status == -signal.SIGSEGV and out == b"" and err == b""):
            continue
        return mb
    return None


def check_run(tally, args, limit_mb, full, got):
    out, err, status = got
    what = f"{' '.join(args)} under {limit_mb} MiB"
    full_out, _, full_status = full
    if status == full_status and err == full[1] and comparable(args, out) == comparable(args, full_out):
        tally.check(True, what)
        return "finished"
    lines = err.decode("utf-8", "replace").split("\n")
    one_line = len(lines) == 2 and lines[1] == ""
    clear = one_line and (lines[0].endswith(": out of memory") or
                          lines[0].endswith(": out of memory (cannot start a thread)"))
    prefix = comparable(args, full_out).startswith(comparable(args, out))
    tally.check(status == 1 and clear and prefix,
                f"{what}: status {status}, stderr {err[:300]!r}, stdout a prefix of the full run's: {prefix}")
    return "out of memory"


def sweep(parvel, tally, tmp):
    base = smallest_loading_limit(parvel, tmp)
    tally.check(base is not None, "the binary loads under some limit below 200 MiB")
    if base is None:
        return
    limits = list(range(base, base + 60, 2)) + list(range(base + 60, base + 200, 10))
    full = {}
    for args in MODES:
        full[tuple(args)] = pvtest.run(parvel, args, cwd=tmp, timeout=120)
        out, err, status = full[tuple(args)]
        tally.check(status == 0 and err == "", f"{' '.join(args)} without a limit: status {status}, {err[:200]!r}")
        full[tuple(args)] = (out.encode("utf-8", "surrogateescape"), err.encode(), status)
    jobs = [(args, mb) for args in MODES for mb in limits]
    outcomes = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        futures = {pool.submit(limited, parvel, mb, args, tmp): (args, mb) for args, mb in jobs}
        for fut in concurrent.futures.as_completed(futures):
            args, mb = futures[fut]
            kind = check_run(tally, args, mb, full[tuple(args)], fut.result())
            outcomes.setdefault(" ".join(args), set()).add(kind)
    # Each mode must have met both outcomes, or the ladder tested nothing.
    for mode, kinds in sorted(outcomes.items()):
        tally.check(kinds == {"finished", "out of memory"},
                    f"{mode}: the limits {base}..{limits[-1]} MiB give both outcomes, got {sorted(kinds)}")


def address_limit_of(pid):
    """The soft address-space limit of a running process, None for unlimited."""
    with open(f"/proc/{pid}/limits") as f:
        for line in f:
            if line.startswith("Max address space"):
                soft = line.split()[3]
                return None if soft == "unlimited" else int(soft)
    raise RuntimeError("no address-space line")


def meminfo_kib(key):
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def cap_seen_through_fifo(cmd, tmp, name):
    """Starts `cmd` on a FIFO, reads its limit while it waits, then feeds it."""
    fifo = os.path.join(tmp, name)
    os.mkfifo(fifo)
    proc = subprocess.Popen(cmd, cwd=tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL)
    try:
        # parvel blocks opening the FIFO until a writer comes. Its start-up
        # sets the cap before it starts the thread that watches for
        # signals, so a second thread means the cap is in place.
        limit = None
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                ready = (os.path.basename(os.readlink(f"/proc/{proc.pid}/exe")) == "parvel"
                         and len(os.listdir(f"/proc/{proc.pid}/task")) >= 2)
            except OSError:
                ready = False
            if ready:
                limit = address_limit_of(proc.pid)
                break
            time.sleep(0.02)
        with open(fifo, "w") as w:
            w.write("p cnf 1 1\n1 0\n")
        out, err = proc.communicate(timeout=60)
        return limit, out.decode(), err.decode(), proc.returncode
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def cap(parvel, tally, tmp):
    gib = 1024 * MiB
    machine = (meminfo_kib("MemTotal") + meminfo_kib("SwapTotal")) * 1024
    limit, out, err, status = cap_seen_through_fifo([parvel, "own.cnf"], tmp, "own.cnf")
    tally.check(status == 0 and out == "c solving own.cnf\ns SATISFIABLE\nv 1 0\n" and err == "",
                f"run on a FIFO: {status} {out!r} {err!r}")
    tally.check(limit is not None and gib < limit <= machine + gib + 64 * MiB,
                f"address space capped near what the system can give: {limit} for {machine} bytes")

    # A lower limit of the user's own stays as it is.
    wrapper = [sys.executable, "-c", LIMIT_WRAPPER, "700", parvel]
    limit, out, err, status = cap_seen_through_fifo(wrapper + ["low.cnf"], tmp, "low.cnf")
    tally.check(status == 0 and err == "", f"run under 700 MiB on a FIFO: {status} {err!r}")
    tally.check(limit == 700 * MiB, f"a lower limit of the user's stays: {limit}")


def main():
    parvel = pvtest.parvel_from_argv()
    tally = pvtest.Tally()
    if pvtest.sanitized(parvel):
        print("skipped under a sanitizer: memory limits")
        print("0 passed, 0 failed, 1 skipped")
        return
    with tempfile.TemporaryDirectory(prefix="pv-mem-") as tmp:
        for name, content in instances().items():
            with open(os.path.join(tmp, name), "w") as f:
                f.write(content)
        sweep(parvel, tally, tmp)
        cap(parvel, tally, tmp)
    tally.finish()


if __name__ == "__main__":
    main()
