#!/usr/bin/python3
"""Checks of the benchmark's own answer checking and timing: a benchmark
that accepts a wrong answer, or counts a timeout as solved, reports figures
that mean nothing.

    tests/bench/test_checks.py

ctest runs it with the rest of the suite (label bench): it needs GNU time
and prlimit, as the benchmark does, but neither parvel nor a peer solver.
"""

import os
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))

import harness  # noqa: E402
import suite_ablation  # noqa: E402
import suite_count  # noqa: E402
import suite_sat  # noqa: E402
from harness import Answer, Run  # noqa: E402
from instances import Instance, check_cnf, check_opb, check_wcnf, read_cnf, read_opb, read_wcnf  # noqa: E402


def answer(status, model=None, value=None):
    a = Answer(status=status, value=value)
    if model is not None:
        a.model, a.has_model = model.split(), True
    return a


def run(status=0):
    return Run("", status, 0.1, 0.1, 1.0, False)


class Checks(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def file(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def verdicts(self, check, inst, answers, runs=None):
        cache = lambda path, reader: reader(path)  # noqa: E731
        got = check(inst, answers, cache, runs or {s: run() for s in answers})
        return {s: v[0] for s, v in got.items()}

    def test_cnf(self):
        # (x1 | x2) & (~x1 | x2) & (x1 | ~x2): only x1 = x2 = true.
        path = self.file("a.cnf", "p cnf 2 3\n1 2 0\n-1 2 0\n1 -2 0\n")
        cases = [
            ("right model", None, {"a": answer("SAT", "1 2 0")}, {"a": "ok"}),
            ("model falsifies a clause", None, {"a": answer("SAT", "1 -2 0")}, {"a": "wrong"}),
            ("SAT without a model", None, {"a": answer("SAT")}, {"a": "wrong"}),
            ("UNSAT beside a verified model", None, {"a": answer("SAT", "1 2 0"), "b": answer("UNSAT")},
             {"a": "ok", "b": "wrong"}),
            ("a verified model beats a known UNSAT", "UNSAT", {"a": answer("SAT", "x1 x2"), "b": answer("UNSAT")},
             {"a": "ok", "b": "wrong"}),
            ("UNSAT against the known answer", "SAT", {"a": answer("UNSAT"), "b": answer("UNKNOWN")},
             {"a": "wrong", "b": "unsolved"}),
        ]
        for what, known, answers, want in cases:
            with self.subTest(what):
                self.assertEqual(self.verdicts(lambda i, a, c, r: check_cnf(i, a, c), Instance("a", path, "cnf", known),
                                               answers), want)
        self.assertEqual(read_cnf(path), (2, [[1, 2], [-1, 2], [1, -2]]))

    def test_opb(self):
        # min x1 + 2 x2 subject to x1 + x2 >= 1 and x2 >= x1: optimum 2 at x1 = 0, x2 = 1.
        path = self.file("a.opb", "min: +1 x1 +2 x2 ;\n+1 x1 +1 x2 >= 1 ;\n-1 x1 +1 x2 >= 0 ;\n")
        self.assertEqual(read_opb(path)[1][1], ([(-1, 1), (1, 2)], ">=", 0))
        inst = Instance("a", path, "opb")
        cases = [
            ("optimum", {"a": answer("OPT", "-x1 x2", 2)}, None, {"a": "ok"}),
            ("o line differs from the model's cost", {"a": answer("OPT", "-x1 x2", 1)}, None, {"a": "wrong"}),
            ("optimum beaten by another model", {"a": answer("OPT", "x1 x2", 3), "b": answer("OPT", "-x1 x2", 2)},
             None, {"a": "wrong", "b": "ok"}),
            ("infeasible model", {"a": answer("OPT", "x1 -x2", 1)}, None, {"a": "wrong"}),
            ("SATISFIABLE is not an optimum", {"a": answer("SAT", "-x1 x2")}, None, {"a": "unsolved"}),
            ("clasp's exhausted search", {"clasp": answer("SAT", "-x1 x2")}, {"clasp": run(30)}, {"clasp": "ok"}),
            ("UNSAT beside a feasible model", {"a": answer("UNSAT"), "b": answer("OPT", "-x1 x2", 2)}, None,
             {"a": "wrong", "b": "ok"}),
        ]
        for what, answers, runs, want in cases:
            with self.subTest(what):
                self.assertEqual(self.verdicts(check_opb, inst, answers, runs), want)

    def test_wcnf(self):
        # hard x1 | x2; softs ~x1 (3), ~x2 (5): optimum 3 (x1 alone); new format.
        path = self.file("a.wcnf", "h 1 2 0\n3 -1 0\n5 -2 0\n")
        self.assertEqual(read_wcnf(path), (None, [[1, 2]], [(3, [-1]), (5, [-2])]))
        inst = Instance("a", path, "wcnf", ("OPT", 3))
        cases = [
            ("optimum", {"a": answer("OPT", "1 -2 0", 3)}, {"a": "ok"}),
            ("breaks the hard clause", {"a": answer("OPT", "-1 -2 0", 0)}, {"a": "wrong"}),
            ("worse than the known optimum", {"a": answer("OPT", "-1 2 0", 5)}, {"a": "wrong"}),
        ]
        for what, answers, want in cases:
            with self.subTest(what):
                self.assertEqual(self.verdicts(check_wcnf, inst, answers), want)

    def test_count(self):
        path = self.file("a.cnf", "p cnf 3 1\n1 2 0\n")   # 3 of 4 on x1, x2; x3 free: 6
        inst = Instance("a", path, "count")
        answers = {"a": Answer("COUNT", 6), "b": Answer("COUNT", 8), "c": Answer()}
        self.assertEqual(self.verdicts(suite_count.check_count, inst, answers),
                         {"a": "ok", "b": "wrong", "c": "unsolved"})
        self.assertEqual(suite_count.closed_form("perm_7.cnf"), 5040)
        self.assertEqual(suite_count.closed_form("exactly_one_4x30.cnf"), 30 ** 4)


    def test_certificate(self):
        # x1 | x2 alone is satisfiable: the empty clause cannot follow from it.
        path = self.file("a.cnf", "p cnf 2 1\n1 2 0\n")
        cases = [("0\ns UNSATISFIABLE\n", "certificate NOT VERIFIED"),
                 ("s SATISFIABLE\n", "-certified run does not say UNSATISFIABLE")]
        for out, want in cases:
            with self.subTest(want):
                fake = self.file("fake", "#!/bin/sh\nprintf '%s'\n" % out.replace("\n", "\\n"))
                os.chmod(fake, 0o755)
                self.assertTrue(suite_sat.certificate_problem(fake, path, 10).startswith(want))

    def test_ablation(self):
        # A configuration that answers otherwise than the default is wrong;
        # an unsolved run costs twice the limit and enters no ratio.
        r = lambda status, cpu, confl: dict(status=status, cpu=cpu, conflicts=confl, propagations=100 * confl)  # noqa
        configs = ["", "off a", "off b"]
        results = {("", "x"): r("SAT", 1.0, 1000), ("off a", "x"): r("SAT", 2.0, 3000), ("off b", "x"): None,
                   ("", "y"): r("UNSAT", 0.5, 500), ("off a", "y"): r("UNSAT", 0.5, 500),
                   ("off b", "y"): r("SAT", 0.01, 10)}
        figs, wrong = suite_ablation.summarise(results, configs, ["x", "y"], 10)
        self.assertEqual(wrong, [("y", "off b", "SAT", "UNSAT")])
        self.assertEqual([figs[c]["solved"] for c in ("default", "a off", "b off")], [2, 2, 1])
        self.assertAlmostEqual(figs["b off"]["par2"], (20 + 0.01) / 2)
        self.assertEqual((figs["a off"]["cpu_vs_default"], figs["a off"]["conflicts_vs_default"]), (1.5, 2.0))
        self.assertEqual((figs["b off"]["cpu_vs_default"], figs["b off"]["compared"]), (None, 0))
        self.assertIn("| a off | 2/2 | 1.25 | 1.50 (2) | 2.00 |", suite_ablation.table(figs))


class Timing(unittest.TestCase):
    def test_cpu_limit(self):
        r = harness.measured(["/usr/bin/python3", "-c", "while True: pass"], 1.0)
        self.assertTrue(r.timed_out)
        self.assertEqual(r.cpu, 1.0)
        # Stopped by the CPU limit, not by the wall-clock backstop (13 s
        # here), however loaded the machine.
        self.assertLess(r.wall, 12)

    def test_sigxcpu_is_a_timeout(self):
        # The kernel's signal at the limit is a timeout even where the
        # sampled user and system times add up to less than the limit.
        r = harness.measured(["/bin/sh", "-c", "kill -XCPU $$"], 5.0)
        self.assertTrue(r.timed_out)
        self.assertEqual((r.cpu, r.status), (5.0, None))

    def test_finished_run(self):
        r = harness.measured(["/bin/sh", "-c", "echo hello; exit 3"], 5.0)
        self.assertFalse(r.timed_out)
        self.assertEqual((r.out, r.status), ("hello\n", 3))
        self.assertGreater(r.rss, 0)

    def test_competition_lines(self):
        a = harness.competition_answer("c x\no 7\no 5\ns OPTIMUM FOUND\nv x1 -x2\nv x3\n")
        self.assertEqual((a.status, a.value, a.model, a.has_model), ("OPT", 5, ["x1", "-x2", "x3"], True))


if __name__ == "__main__":
    unittest.main()
