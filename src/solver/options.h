// Technique switches of the search engine.
//
// Every technique the engine uses beyond the plain CDCL loop can be turned
// off here, so that its effect can be measured (the engine benchmark's
// ablation runs) and so that a service whose answers a technique would
// change can leave it out. The defaults are what every mode of the command
// line uses. A switch never changes what the engine prints; it changes how
// fast it gets there, and which of several valid models it finds.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace parvel::solver {

struct Options {
    // Learned clauses lose every literal implied by the others (recursive
    // minimisation over the implication graph), not only those whose own
    // reason is wholly in the clause.
    bool minimize = true;
    // Learned clauses that take part in conflict analysis get their LBD
    // measured again, and move to a better tier when it dropped.
    bool lbdUpdate = true;
    // The learned store in tiers (core, middle, local), with local clauses
    // reduced on a growing interval; off: halving the whole store on the
    // classic schedule.
    bool tiers = true;
    // Stable mode (rare restarts, slow decay, target phases) alternates
    // with focused mode; off: focused mode only.
    bool stable = true;
    // In stable mode, decisions take the phase of the longest
    // conflict-free trail; off: the saved phase.
    bool target = true;
    // The saved phases are reset on a schedule (original, inverted, best).
    bool rephase = true;
    // Some rephasings take the phases from a local-search walk over the
    // clauses.
    bool walk = true;
    // Learned clauses of the core and middle tiers are made shorter by
    // propagating the negations of their literals (between searches).
    bool vivify = true;
    // Vivification also tries the problem's own clauses, a share of each
    // round's budget, from where the last round stopped (fewer rounds
    // where it rarely shortens one). Off unless asked for: it pays on some
    // industrial files (2bitadd_10 -50 % conflicts, p01_lb_05 -20 %) but
    // costs random k-SAT and pigeon-hole files up to 80 % more conflicts.
    bool vivifyProblem = false;
    // A restart keeps the decisions that the next descent would make again
    // (those more active than the most active unassigned variable) instead
    // of undoing every level.
    bool reuseTrail = true;
    // Bounded variable elimination and equivalent-literal substitution,
    // before the first search and in rounds between searches. Off unless
    // asked for: it changes the models over the eliminated variables
    // (the model printed is extended to satisfy every clause), and no
    // later constraint or assumption may be given. For plain decisions:
    // the command line asks for it when solving .cnf and formula files.
    bool elim = false;
    // Elimination rounds that try every candidate within their budget
    // allow the next ones a few more clauses than an elimination removes
    // (1, 2, 4, ... up to 16): once nothing is left that keeps the problem
    // as small, variables that make it slightly larger go too. Off unless
    // asked for: it takes 10-95 % more variables on industrial files
    // (assoc_mult_err_3, the 28-bit sorter, p01_lb_05) but measured beside
    // the search as it is, it lost more than it won (shared CNF and
    // generated medium suites slower, parity and random 3-SAT files more
    // conflicts).
    bool elimGrowth = false;
    // Elimination candidates with as many resolution pairs as each other
    // are taken shortest clauses first rather than by index (elim.cpp):
    // on graph colouring, neighbours then lose different colours and the
    // binary clauses between them mostly stay (learned clauses 25 -> 15
    // literals on 5-colouring, 0.74x the time on 26 fresh colouring
    // files of 3 to 6 colours).
    bool elimByLength = true;
    // Elimination leaves alone the variables whose clauses would take them
    // out of an at-most-one group written pairwise (elim.cpp): on
    // pigeon-hole files, eliminations that break the holes' groups cost
    // 3-7x the conflicts (as by length, or by index when the numbering is
    // shuffled; by index in the given numbering, one hole went from every
    // pigeon, which only that numbering made cheap).
    bool elimKeepGroups = true;
    // Between searches, on a conflict schedule: clauses that contain
    // another one go (subsumption), and a clause that contains another
    // but for one negated literal loses that literal (self-subsuming
    // strengthening), over the problem's clauses and the kept learned ones.
    bool subsume = true;
    // Between searches, on a conflict schedule: literals whose propagation
    // alone meets a conflict are fixed to their negation (failed-literal
    // probing).
    bool probe = true;
    // In stable mode, learned clauses are shrunk: the literals of one
    // decision level are replaced by the one literal of that level they
    // all follow from (through reasons within the level and literals of
    // the clause below), when there is one. Stable mode's long descents
    // leave many literals on few levels: shrinking there took the shared
    // CNF, generated quick and medium suites 7-33 % less time to solve
    // (p01_lb_05 -45 %, 5col-100-0 -30 %), though pigeon-hole files need
    // up to twice the conflicts. Not in focused mode, where it costs
    // pigeon-hole problems more, more than reason-side bumping saves.
    bool shrink = true;
    // Learned clauses lose the literals whose negation their UIP implies
    // through a binary clause. Off unless asked for: it takes out 2-10 %
    // of the literals on industrial and pigeon-hole files and changed the
    // suites' times by search luck only, with shrinking and without.
    bool binaryMinimize = false;
    // In focused mode, conflict analysis also bumps the variables of the
    // reasons of the learned clause's literals (one step back along the
    // implication graph), when that adds few enough to stay cheap; not in
    // the conflict-limited searches of core-guided optimisation, where it
    // lengthened runs (weighted vertex cover, lseu).
    bool bumpReasons = true;
    // In focused mode, decisions come from a queue ordered by when each
    // variable was last bumped (move-to-front) instead of the activity
    // heap, which stable mode keeps: bumping and picking cost O(1) instead
    // of a percolation each. Plain solving without an objective only. Off
    // unless asked for: it is not cheaper here (on 3-SAT of 250 variables
    // the moves to the front and the sort of each conflict's bumps take
    // 7.6 % of the time where the heap's bumps, picks and re-insertions
    // take 6.7 %), and beside this engine's fast-decaying focused
    // activities with reason-side bumping it needs 1.1-2.2x the conflicts
    // on random, colouring, pigeon-hole and industrial files (fewer on
    // bmc-ibm-13 and parity-37 only).
    bool moveToFront = false;
    // A back-jump over more than `chronoLevels` levels keeps the levels
    // below the most active variable above the back-jump level, with what
    // they propagated (chronological backtracking; mode.cpp). Plain
    // solving with clause learning only. Off unless asked for: jumps that
    // long are rare on the generated and shared files (11 of 255 shared
    // files ever take one), where it changed runs by search luck only, and
    // taken at every conflict it cut the propagations per conflict by 5 %
    // but cost 10-40 % more conflicts on random files (the asserting
    // literal takes the level the search goes back to, not the lower
    // level where its clause would have forced it).
    bool chrono = false;
    int64_t chronoLevels = 100;

    struct Technique {
        const char* name;
        bool Options::*flag;
    };
    static constexpr std::array<Technique, 21> techniques() {
        return {{
            {"minimize", &Options::minimize},
            {"lbd-update", &Options::lbdUpdate},
            {"tiers", &Options::tiers},
            {"stable", &Options::stable},
            {"target", &Options::target},
            {"rephase", &Options::rephase},
            {"walk", &Options::walk},
            {"vivify", &Options::vivify},
            {"vivify-problem", &Options::vivifyProblem},
            {"reuse-trail", &Options::reuseTrail},
            {"elim", &Options::elim},
            {"elim-growth", &Options::elimGrowth},
            {"elim-by-length", &Options::elimByLength},
            {"elim-keep-groups", &Options::elimKeepGroups},
            {"subsume", &Options::subsume},
            {"probe", &Options::probe},
            {"shrink", &Options::shrink},
            {"binary-minimize", &Options::binaryMinimize},
            {"bump-reasons", &Options::bumpReasons},
            {"move-to-front", &Options::moveToFront},
            {"chrono", &Options::chrono},
        }};
    }
    // Turns the technique called `name` on or off; false when there is
    // none.
    bool set(std::string_view name, bool on) {
        for (const Technique& t : techniques()) {
            if (name == t.name) {
                this->*t.flag = on;
                return true;
            }
        }
        return false;
    }
    bool turnOff(std::string_view name) { return set(name, false); }
};

}  // namespace parvel::solver
