// A C++ program on the installed package: the incremental solver with
// assumptions, failed literals and termination, and a problem file solved
// as the command line would. Exits 0 when every answer is right.
#include <parvel/parvel.h>

#include <cstdio>
#include <fstream>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    parvel::Solver s;
    s.addClause({1, 2});
    s.addClause({-1, 2});
    s.addClause({-2, 3});
    check(s.solve() == parvel::Answer::satisfiable, "satisfiable");
    check(s.value(2) == 2 && s.value(-3) == 3, "model");
    s.assume(-3);
    check(s.solve() == parvel::Answer::unsatisfiable, "unsatisfiable under -3");
    check(s.failed(-3), "-3 failed");
    s.addClause({-3, 10});
    s.assume(-10);
    check(s.solve() == parvel::Answer::unsatisfiable && s.failed(-10), "-10 failed");
    s.setTerminate([](void*) { return 1; }, nullptr);
    check(s.solve() == parvel::Answer::unknown, "terminated");
    s.setTerminate(nullptr, nullptr);
    check(s.solve() == parvel::Answer::satisfiable && s.value(10) == 10, "satisfiable again");

    // A pseudo-boolean file: minimise x1 + 2 x2 subject to x1 + x2 >= 1.
    const char* path = argc > 1 ? argv[1] : "consumer.opb";
    std::ofstream(path) << "min: +1 x1 +2 x2 ;\n+1 x1 +1 x2 >= 1 ;\n";
    const parvel::Result r = parvel::solveFile(path);
    check(r.answer == parvel::Answer::satisfiable && r.cost == 1 && r.model.size() == 2 && r.model[0] && !r.model[1],
          "optimum of the file");
    try {
        parvel::solveFile("missing.cnf");
        check(false, "missing file refused");
    } catch (const parvel::ReadError& e) {
        check(std::string(e.what()).rfind("could not open", 0) == 0, "read error message");
    }
    std::printf("C++ consumer: %s\n", failures == 0 ? "ok" : "wrong answers");
    return failures == 0 ? 0 : 1;
}
