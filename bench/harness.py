"""Timing and peer-running code shared by the benchmark suites.

A run is one solver process on one file, measured by GNU time (user plus
system CPU seconds and peak resident size of the solver itself: a child
forked straight from this interpreter would count the interpreter's pages
in its peak) and held to a CPU-time limit by prlimit. A run that reaches
the limit is a timeout whatever it printed. A wall-clock backstop kills the
whole process group of a run that sleeps or hangs.

Each solver is a `Solver`: how to build its command line for a file of a
given format, how to read its answer back. parvel is one of them; the peers
are the Debian packages, looked up by name.
"""

import math
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass, field

from instances import ROOT

TIME = "/usr/bin/time"
PRLIMIT = "/usr/bin/prlimit"


def bench_executable(target):
    """Builds one of the benchmark executables (bench/<target>.cpp) in the
    Release build build/bench, configured with PARVEL_BENCH=ON and without
    the tests, and returns its path."""
    build_dir = os.path.join(ROOT, "build", "bench")
    subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DPARVEL_BENCH=ON", "-DPARVEL_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", target, "-j4"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "bench", target)


@dataclass
class Run:
    out: str                 # standard output (and error, where asked)
    status: int | None       # exit status, None when killed
    cpu: float               # CPU seconds (the limit when timed out)
    wall: float
    rss: float               # peak resident MiB (0 when not measured)
    timed_out: bool
    err: str = ""            # standard error, when not merged into `out`


# Process groups of the runs in progress, so that an interrupted benchmark
# does not leave solvers running: each run has a session of its own.
LIVE = set()
LIVE_LOCK = threading.Lock()


def stop_all():
    with LIVE_LOCK:
        for pid in LIVE:
            try:
                os.killpg(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def measured(cmd, limit, stderr_too=False, cwd=None):
    """Runs `cmd` under a CPU-time limit of `limit` seconds."""
    soft = max(1, math.ceil(limit))
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile("r") as meas:
        full = [TIME, "-f", "%x %U %S %M", "-o", meas.name, PRLIMIT, "--cpu=%d:%d" % (soft, soft + 1)] + cmd
        start = time.monotonic()
        try:
            p = subprocess.Popen(full, stdout=out, stderr=subprocess.STDOUT if stderr_too else err,
                                 stdin=subprocess.DEVNULL, start_new_session=True, cwd=cwd)
        except OSError as e:
            return Run("cannot run %s: %s" % (cmd[0], e), None, 0.0, 0.0, 0.0, False)
        with LIVE_LOCK:
            LIVE.add(p.pid)
        killed = [False]

        def kill():
            killed[0] = True
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

        backstop = threading.Timer(3 * limit + 10, kill)
        backstop.start()
        p.wait()
        backstop.cancel()
        with LIVE_LOCK:
            LIVE.discard(p.pid)
        wall = time.monotonic() - start
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
        err.seek(max(0, err.seek(0, 2) - 4096))
        err_text = err.read().decode("utf-8", "replace")
        fields = meas.read().split()
    try:
        # GNU time writes "Command exited with non-zero status N" or
        # "Command terminated by signal N" before the figures.
        code, user, system, rss = fields[-4:]
        code, cpu, rss = int(code), float(user) + float(system), int(rss) / 1024.0
        words = fields[:-4]
        signalled = "signal" in words
        signal_number = int(words[words.index("signal") + 1]) if signalled else None
    except (ValueError, IndexError):
        code, cpu, rss, signalled, signal_number = None, limit, 0.0, True, None
    # The kernel ends a run at the limit with SIGXCPU. User and system
    # times are sampled, and can add up to several hundredths less than the
    # CPU time the kernel counted: a run ended by SIGXCPU is a timeout
    # whatever they say, and so is one within 2 % of the limit (a solver
    # that catches SIGXCPU and stops on its own).
    timed_out = killed[0] or signal_number == signal.SIGXCPU or cpu >= 0.98 * min(limit, soft) - 0.05
    if timed_out:
        cpu = limit
    return Run(text, None if signalled or killed[0] else code, cpu, wall, rss, timed_out, err_text)


def run_measured(cmd, timeout):
    """(stdout, CPU seconds, peak MiB, timed out): the shape the older
    comparison scripts read."""
    r = measured(cmd, timeout, stderr_too=True)
    return r.out, r.cpu, r.rss, r.timed_out


# ---------------------------------------------------------------- answers

@dataclass
class Answer:
    """What a solver said: status SAT, UNSAT, OPT (optimum claimed),
    COUNT, MUS or UNKNOWN; `value` the optimum or the count; `model` the
    v items as printed; `conflicts` from its statistics when it prints them."""
    status: str = "UNKNOWN"
    value: int | None = None
    model: list = field(default_factory=list)
    has_model: bool = False        # a v line was printed (it may be empty)
    o_values: list = field(default_factory=list)
    conflicts: int | None = None
    extra: dict = field(default_factory=dict)


ANSI = re.compile(r"\x1b\[[0-9;]*m")
S_LINE = {"SATISFIABLE": "SAT", "UNSATISFIABLE": "UNSAT", "OPTIMUM FOUND": "OPT"}


def competition_answer(text):
    """s, o and v lines of competition-style output."""
    a = Answer()
    for line in ANSI.sub("", text).splitlines():
        if line.startswith("s "):
            a.status = S_LINE.get(line[2:].strip(), "UNKNOWN")
        elif line.startswith("o "):
            try:
                a.o_values.append(int(line[2:].strip()))
            except ValueError:
                pass
        elif line.startswith("v ") or line == "v":
            a.model.extend(line[2:].split())
            a.has_model = True
    if a.o_values:
        a.value = a.o_values[-1]
    return a


def first_int(pattern, text):
    m = re.search(pattern, text, re.M)
    return int(m.group(1)) if m else None


# ---------------------------------------------------------------- solvers

SAT4J = "/usr/share/java/org.ow2.sat4j.%s-2.3.5.jar"


@dataclass
class Solver:
    name: str
    package: str                       # Debian package that provides it
    binary: str                        # executable that must exist
    commands: dict                     # format -> function(path, tmpfile) -> argv
    conflicts: str | None = None       # regex of its conflict count
    stderr_too: bool = False
    own: bool = False                  # a parvel binary: reads every format as given

    def applies(self, fmt):
        return fmt in self.commands

    def installed(self):
        return shutil.which(self.binary) is not None or os.path.exists(self.binary)

    def run(self, fmt, path, limit, cwd=None):
        """(Run, Answer) of this solver on `path`."""
        with tempfile.TemporaryDirectory(prefix="pv-bench-") as tmp:
            side = os.path.join(tmp, "result")
            r = measured(self.commands[fmt](path, side), limit, self.stderr_too, cwd)
            a = Answer() if r.timed_out else self.parse(fmt, r, side)
        if not r.timed_out and self.conflicts:
            a.conflicts = first_int(self.conflicts, r.out)
        return r, a

    def parse(self, fmt, r, side):
        if fmt == "bf":
            return Answer(extra={"text": r.out})
        if fmt == "count":
            return count_answer(self.own, r.out)
        if fmt == "mus":
            return mus_answer(self.own, r, side)
        if self.name == "minisat":
            return minisat_answer(r, side)
        a = competition_answer(r.out)
        if self.name == "minisat+" and a.status == "OPT" and a.value is None:
            a.value = first_int(r"^c Optimal solution:\s*(-?\d+)", r.out)
        return a


def minisat_answer(r, side):
    a = Answer()
    try:
        with open(side) as f:
            words = f.read().split()
    except OSError:
        return a
    if words and words[0] in ("SAT", "UNSAT"):
        a.status = words[0]
        a.model, a.has_model = words[1:], words[0] == "SAT"
    return a


def count_answer(own, text):
    """parvel prints the count alone on the last line; clasp a Models line,
    marked + when the enumeration was cut short."""
    a = Answer()
    if not own:
        m = re.search(r"^c Models\s*:\s*(\d+)(\+?)", text, re.M)
        if m and not m.group(2):
            a.status, a.value = "COUNT", int(m.group(1))
    else:
        lines = [l for l in text.splitlines() if l and not l.startswith("c ")]
        if lines and lines[-1].isdigit():
            a.status, a.value = "COUNT", int(lines[-1])
    return a


def mus_answer(own, r, side):
    """parvel prints the subset on its standard output, in input order;
    picomus writes it to the file named after the input and exits 20."""
    a = Answer()
    if not own:
        if r.status == 20 and os.path.exists(side):
            with open(side) as f:
                a.status, a.extra["text"] = "MUS", f.read()
    elif r.status == 0:
        a.status, a.extra["text"], a.extra["in_order"] = "MUS", r.out, True
    return a


def _java(main, jars):
    cp = ":".join(SAT4J % j for j in jars)
    return lambda p, _: ["java", "-Xss64m", "-cp", cp, main, p]


def parvel_solver(path, name="parvel"):
    return Solver(name, "", path, {
        "cnf": lambda p, _: [path, "-verbose", p],
        "opb": lambda p, _: [path, "-verbose", p],
        "wcnf": lambda p, _: [path, "-verbose", p],
        "count": lambda p, _: [path, "-count", p],
        "mus": lambda p, _: [path, "-mus", p],
        "bf": lambda p, _: [path, p],
    }, conflicts=r"^c nb conflicts:\s*(\d+)", own=True)


PEERS = {s.name: s for s in [
    Solver("minisat", "minisat", "minisat", {"cnf": lambda p, side: ["minisat", p, side]},
           conflicts=r"^conflicts\s*:\s*(\d+)"),
    Solver("cadical", "cadical", "cadical", {"cnf": lambda p, _: ["cadical", p]},
           conflicts=r"^c conflicts:\s*(\d+)"),
    Solver("clasp", "clasp", "clasp", {
        "cnf": lambda p, _: ["clasp", "--stats", p],
        "opb": lambda p, _: ["clasp", "--stats", "--quiet=1,0", p],
        "wcnf": lambda p, _: ["clasp", "--stats", "--quiet=1,0", p],
        "count": lambda p, _: ["clasp", "-n", "0", "-q", p],
    }, conflicts=r"^c Conflicts\s*:\s*(\d+)"),
    Solver("picosat", "picosat", "picosat", {"cnf": lambda p, _: ["picosat", "-v", p]},
           conflicts=r"^c (\d+) conflicts"),
    Solver("cryptominisat", "cryptominisat", "cryptominisat5", {"cnf": lambda p, _: ["cryptominisat5", p]},
           conflicts=r"^c conflicts\s*:\s*(\d+)"),
    Solver("sat4j", "sat4j", SAT4J % "core", {
        "cnf": _java("org.sat4j.BasicLauncher", ["core"]),
        "opb": _java("org.sat4j.pb.LanceurPseudo2007", ["core", "pb"]),
        "wcnf": _java("org.sat4j.maxsat.GenericOptLauncher", ["core", "pb", "maxsat"]),
    }, conflicts=r"^c conflicts\s*:\s*(\d+)"),
    Solver("minisat+", "minisat+", "minisat+", {"opb": lambda p, _: ["minisat+", p]}),
    Solver("picomus", "picosat", "picomus", {"mus": lambda p, side: ["picomus", p, side]}),
]}


def missing_tools():
    return [t for t in (TIME, PRLIMIT) if not os.path.exists(t)]
