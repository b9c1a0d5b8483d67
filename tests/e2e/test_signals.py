"""Interrupted runs: SIGTERM and SIGINT print the best answer known so far.

Each case starts parvel on a generated instance that takes far longer than
the test waits, waits for the first sign of progress (an "o" line, or just
a moment for modes that print nothing while they search), sends the signal,
and checks the last lines, the model and the exit status.
"""

import os
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
import pvtest  # noqa: E402


def set_cover_opb(rng, nsets=140, nelems=260, per_elem=4):
    """A random set cover: minimise the number of sets; slow to prove optimal."""
    lines = ["min: " + " ".join(f"+1 x{i}" for i in range(1, nsets + 1)) + " ;"]
    cons = []
    for _ in range(nelems):
        sets = rng.sample(range(1, nsets + 1), per_elem)
        cons.append(sets)
        lines.append(" ".join(f"+1 x{s}" for s in sets) + " >= 1 ;")
    return "\n".join(lines) + "\n", cons


def pigeonhole_opb(holes):
    nbvars, clauses = pvtest.pigeon_hole(holes + 1, holes)
    lines = ["min: +1 x1 ;"]
    for c in clauses:
        lines.append(" ".join(f"+1 x{l}" if l > 0 else f"+1 ~x{-l}" for l in c) + " >= 1 ;")
    return "\n".join(lines) + "\n"


class Run:
    """A parvel process whose output is collected by reader threads."""

    def __init__(self, args):
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL)
        self.out, self.err = [], []
        self.readers = [threading.Thread(target=self._read, args=(self.proc.stdout, self.out)),
                        threading.Thread(target=self._read, args=(self.proc.stderr, self.err))]
        for t in self.readers:
            t.start()

    @staticmethod
    def _read(stream, sink):
        for line in iter(stream.readline, b""):
            sink.append(line.decode())

    def wait_for(self, prefix, limit=30.0):
        """True once a line starting with `prefix` has been printed."""
        deadline = time.time() + limit
        while time.time() < deadline:
            if any(l.startswith(prefix) for l in list(self.out)):
                return True
            if self.proc.poll() is not None:
                break
            time.sleep(0.02)
        return any(l.startswith(prefix) for l in list(self.out))

    def finish(self, sig):
        """Sends `sig`; returns (stdout, stderr, exit status), or Nones when it hangs."""
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None, None, None
        for t in self.readers:
            t.join()
        code = self.proc.returncode
        return "".join(self.out), "".join(self.err), (128 - code if code < 0 else code)


def main():
    parvel = pvtest.parvel_from_argv()
    tally = pvtest.Tally()
    rng = random.Random(20261222)
    tmp = tempfile.mkdtemp(prefix="parvel-signals-")

    opb_text, cover = set_cover_opb(rng)
    cover_path = os.path.join(tmp, "cover.opb")
    with open(cover_path, "w") as f:
        f.write(opb_text)

    # Optimisation interrupted after a model: "s SATISFIABLE" and the best model.
    for sig, status in ((signal.SIGTERM, 143), (signal.SIGINT, 130)):
        run = Run([parvel, cover_path])
        seen = run.wait_for("o ")
        tally.check(seen, f"{sig.name}: an o line appears")
        time.sleep(0.3)
        out, err, code = run.finish(sig)
        if not seen or out is None:
            tally.check(False, f"{sig.name}: run ended by itself or hung")
            continue
        tally.check(code == status, f"{sig.name}: exit status {code}, want {status}")
        tally.check(err == "", f"{sig.name}: nothing on stderr, got {err!r}")
        text_lines = out.splitlines()
        tally.check(len(text_lines) >= 2 and text_lines[-2] == "s SATISFIABLE",
                    f"{sig.name}: 's SATISFIABLE' before the last line: {text_lines[-3:]}")
        tally.check(out.endswith("\n"), f"{sig.name}: output ends with a whole line")
        parsed = pvtest.parse_output(out)
        model = pvtest.opb_model(parsed["v"])
        tally.check(len(model) == 140, f"{sig.name}: model lists every variable")
        covered = all(any(model.get(s) for s in sets) for sets in cover)
        tally.check(covered, f"{sig.name}: model satisfies the constraints")
        cost = sum(1 for v in model.values() if v)
        tally.check(parsed["o"] and cost == parsed["o"][-1],
                    f"{sig.name}: model cost {cost} is the last o line {parsed['o'][-1:]}")

    # Optimisation interrupted before any model: "s UNKNOWN".
    php_path = os.path.join(tmp, "php.opb")
    with open(php_path, "w") as f:
        f.write(pigeonhole_opb(11))
    run = Run([parvel, php_path])
    time.sleep(1.0)
    out, err, code = run.finish(signal.SIGTERM)
    tally.check(code == 143, f"no model: exit status {code}")
    tally.check(out.splitlines()[-1:] == ["s UNKNOWN"], f"no model: last line {out.splitlines()[-1:]}")
    tally.check("o " not in out, "no model: no o line")

    # Decision instance: "s UNKNOWN".
    nbvars, clauses = pvtest.pigeon_hole(12, 11)
    cnf_path = os.path.join(tmp, "php.cnf")
    with open(cnf_path, "w") as f:
        f.write(pvtest.dimacs_text(nbvars, clauses))
    for sig, status in ((signal.SIGTERM, 143), (signal.SIGINT, 130)):
        run = Run([parvel, cnf_path])
        time.sleep(1.0)
        out, err, code = run.finish(sig)
        tally.check(code == status, f"cnf {sig.name}: exit status {code}")
        tally.check(out == f"c solving {cnf_path}\ns UNKNOWN\n", f"cnf {sig.name}: output {out!r}")

    # With -competition an interrupted run keeps 128 + the signal, also
    # after printing "s SATISFIABLE" for the best model so far.
    for path, wait_o in ((cnf_path, False), (cover_path, True)):
        run = Run([parvel, "-competition", path])
        if wait_o:
            run.wait_for("o ")
        time.sleep(0.5)
        out, err, code = run.finish(signal.SIGTERM)
        tally.check(code == 143, f"competition {os.path.basename(path)}: exit status {code}")

    # Counting: a comment with the number counted so far, never a bare number.
    count_path = os.path.join(tmp, "many.cnf")
    count_clauses = pvtest.random_cnf(rng, 90, 160, 3)
    with open(count_path, "w") as f:
        f.write(pvtest.dimacs_text(90, count_clauses))
    for verbose in (False, True):
        args = [parvel, "-count"] + (["-verbose"] if verbose else []) + [count_path]
        run = Run(args)
        time.sleep(1.0)
        out, err, code = run.finish(signal.SIGTERM)
        last = out.splitlines()[-1] if out else ""
        words = last.split()
        ok = (len(words) == 6 and words[0] == "c" and words[1].isdigit()
              and " ".join(words[2:]) == "models found before interruption")
        tally.check(code == 143, f"count verbose={verbose}: exit status {code}")
        tally.check(ok, f"count verbose={verbose}: last line {last!r}")
        if verbose and ok:
            found = [l for l in out.splitlines() if l.endswith(" models found")]
            tally.check(not found or found[-1].split()[1] == words[1],
                        "count verbose: the interruption repeats the last count")

    # The bound printed on interruption is one of models proved to exist:
    # for an unsatisfiable problem it stays 0 however much of it was
    # counted. Here a component with many models is counted first and the
    # unsatisfiable one (pigeon-hole, slow to refute by counting) last.
    nbholes, holes = pvtest.pigeon_hole(12, 11)
    many = pvtest.random_cnf(random.Random(3), 50, 100, 3)
    unsat_path = os.path.join(tmp, "unsat.cnf")
    with open(unsat_path, "w") as f:
        f.write(pvtest.dimacs_text(50 + nbholes, many + [[l + 50 if l > 0 else l - 50 for l in c] for c in holes]))
    run = Run([parvel, "-count", unsat_path])
    time.sleep(1.0)
    out, err, code = run.finish(signal.SIGTERM)
    last = out.splitlines()[-1] if out else ""
    tally.check(code == 143 and last == "c 0 models found before interruption",
                f"count of an unsatisfiable problem: status {code}, last line {last!r}")

    # A signal in a mode without an interim answer takes its default action:
    # a formula whose translation takes long (nested equivalences).
    bf_path = os.path.join(tmp, "slow.bf")
    with open(bf_path, "w") as f:
        f.write(" = ".join(f"v{i}" for i in range(21)) + "\n")
    run = Run([parvel, bf_path])
    time.sleep(0.5)
    out, err, code = run.finish(signal.SIGTERM)
    tally.check(code == 128 + signal.SIGTERM and "SATISFIABLE" not in (out or ""),
                f"bf: killed by the signal's default action, status {code}")
    tally.finish()


if __name__ == "__main__":
    main()
