// How soon a terminate request stops a long IPASIR solve.
//
//     terminate_bench [FILE.cnf ...]
//
// For every problem (plain DIMACS files given, else generated pigeon-hole
// problems too hard to finish) and each of several delays, a solve runs on
// a worker thread while the main thread sleeps for the delay and then
// raises the flag that the terminate callback reads. The figure is the
// time from raising the flag to ipasir_solve returning 0. A problem that
// is answered before the flag goes up is reported as such.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "parvel/ipasir.h"

namespace {

using Clock = std::chrono::steady_clock;
using Clauses = std::vector<std::vector<int>>;

Clauses pigeons(int n) {
    Clauses f;
    auto var = [n](int p, int h) { return p * n + h + 1; };
    for (int p = 0; p <= n; ++p) {
        f.emplace_back();
        for (int h = 0; h < n; ++h) f.back().push_back(var(p, h));
    }
    for (int h = 0; h < n; ++h) {
        for (int p = 0; p <= n; ++p) {
            for (int q = p + 1; q <= n; ++q) f.push_back({-var(p, h), -var(q, h)});
        }
    }
    return f;
}

bool readDimacs(const std::string& path, Clauses& f) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    std::vector<int> c;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == 'c' || line[0] == 'p' || line[0] == '%') continue;
        std::istringstream ls(line);
        int lit;
        while (ls >> lit) {
            if (lit == 0) {
                f.push_back(c);
                c.clear();
            } else {
                c.push_back(lit);
            }
        }
    }
    return true;
}

std::atomic<bool> stopFlag{false};
std::atomic<Clock::rep> stopAt{0};

int pollStop(void*) { return stopFlag.load(std::memory_order_relaxed) ? 1 : 0; }

void run(const std::string& name, const Clauses& f) {
    {
        // The first solve builds the engine over the clauses; asked to stop
        // from the start, it returns once that is done, before any search.
        void* s = ipasir_init();
        for (const auto& c : f) {
            for (const int l : c) ipasir_add(s, l);
            ipasir_add(s, 0);
        }
        ipasir_set_terminate(s, nullptr, [](void*) { return 1; });
        const Clock::time_point start = Clock::now();
        ipasir_solve(s);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("%-40s building the engine: %8.3f ms\n", name.c_str(), ms);
        ipasir_release(s);
    }
    for (const int delayMs : {100, 500, 2000}) {
        void* s = ipasir_init();
        for (const auto& c : f) {
            for (const int l : c) ipasir_add(s, l);
            ipasir_add(s, 0);
        }
        ipasir_set_terminate(s, nullptr, pollStop);
        stopFlag = false;
        int answer = -1;
        Clock::time_point returned;
        std::thread worker([&] {
            answer = ipasir_solve(s);
            returned = Clock::now();
        });
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < std::chrono::milliseconds(delayMs) && answer == -1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const Clock::time_point raised = Clock::now();
        stopFlag = true;
        worker.join();
        if (answer != 0) {
            std::printf("%-40s delay %5d ms: answered %d before the request\n", name.c_str(), delayMs, answer);
        } else {
            const double ms = std::chrono::duration<double, std::milli>(returned - raised).count();
            std::printf("%-40s delay %5d ms: stopped %8.3f ms after the request\n", name.c_str(), delayMs, ms);
        }
        ipasir_release(s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        Clauses f;
        if (!readDimacs(argv[i], f)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        std::string name = argv[i];
        if (const size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
        run(name, f);
    }
    if (argc == 1) {
        for (const int n : {11, 13})
            run("pigeon-hole " + std::to_string(n + 1) + " into " + std::to_string(n), pigeons(n));
    }
    return 0;
}
