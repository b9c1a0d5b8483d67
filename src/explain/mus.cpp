// The second stage of MUS extraction: deletion-based minimisation of the
// first unsatisfiable subset with one incremental solver.
//
// Clause i of the subset gets its own selector variable s_i and enters the
// solver as (clause ∨ s_i). Assuming ¬s_i switches the clause on, assuming
// s_i switches it off (the selector satisfies it). Clause after clause, in
// subset order, the clause is switched off; if the rest is still
// unsatisfiable it stays off for good, otherwise it is needed and switched
// on again. The set switched on is unsatisfiable throughout, and at the end
// every clause in it has been found needed while a superset of the final
// set was on, so it is needed in the final set too: the result is minimal.
//
// Each model found also serves to find further needed clauses without
// solving (model rotation): the model satisfies every clause switched on
// but the one switched off; flipping a variable of that clause may break
// exactly one other clause, which the flipped model then shows to be
// needed, and so on from there. A clause shown needed this way would get
// the answer "needed" from the solver too (a clause needed in a set is
// needed in every subset holding it), so the result is the same, with
// fewer solves.
//
// Likewise each "still unsatisfiable" answer comes with a core. The solver
// writes its learned clauses to a certificate queue; each is checked by
// reverse unit propagation over the selector clauses and the learned ones
// before it, with every clause switched off whose selector it does not
// name, so that passing shows it to hold given only the clauses it names.
// Propagating the assumptions over all these reaches a conflict, and the
// selectors in the clauses behind that conflict name clauses that are
// unsatisfiable together: a model of them, with their selectors false and
// all others true, would satisfy every selector clause and every learned
// clause, and so could not lead to the conflict. While that core stays
// switched on, switching off any clause outside it leaves an
// unsatisfiable rest: the solver would answer so, and is not asked.
#include <mutex>
#include <optional>
#include <thread>

#include "explain/check.h"
#include "explain/numbering.h"
#include "explain/parser.h"
#include "explain/problem.h"
#include "platform/text.h"
#include "solver/parser.h"
#include "solver/solver.h"

namespace parvel::explain {

namespace {

// How a clause of the subset takes part in the deletion stage. An empty
// clause cannot carry a selector into the solver (it would become a unit
// clause there, which assumptions wipe out), and a clause holding a
// literal and its negation is never needed; both are decided here.
enum class Role : uint8_t { selected, empty, alwaysTrue };

// The clauses of the deletion stage in the solver's numbering, with what
// model rotation needs: occurrence lists and, under the current model, the
// number of true literals of each clause.
class Rotation {
public:
    Rotation(const std::vector<std::vector<int64_t>>& clauses, const std::vector<Role>& role, int64_t nbVars)
        : clauses_(clauses), role_(role), occ_(2 * static_cast<size_t>(nbVars) + 2), value_(static_cast<size_t>(nbVars) + 1),
          nbTrue_(clauses.size(), 0) {
        for (size_t i = 0; i < clauses.size(); ++i) {
            if (role[i] != Role::selected) continue;
            for (int64_t lit : clauses[i]) occ_[code(lit)].push_back(i);
        }
    }

    // Marks in `needed` the clauses that rotating `model` from clause `from`
    // shows to be needed. Before the call `model` satisfies every clause in
    // `on` but `from`, which it makes false.
    void run(size_t from, const std::vector<bool>& model, const std::vector<bool>& on, std::vector<bool>& needed) {
        for (size_t v = 1; v < value_.size(); ++v) value_[v] = v - 1 < model.size() && model[v - 1];
        for (size_t i = 0; i < clauses_.size(); ++i) {
            if (role_[i] != Role::selected) continue;
            uint32_t n = 0;
            for (int64_t lit : clauses_[i]) n += isTrue(lit);
            nbTrue_[i] = n;
        }
        // Depth-first over the chain of clauses found needed, with an
        // explicit stack: a chain can be as long as the subset.
        struct Frame {
            size_t clause;
            size_t at;        // next literal of the clause to flip
            int64_t flipped;  // literal made true by this frame's last flip, or 0
        };
        std::vector<Frame> stack{{from, 0, 0}};
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.flipped != 0) {
                flip(-f.flipped);
                f.flipped = 0;
            }
            if (f.at == clauses_[f.clause].size()) {
                stack.pop_back();
                continue;
            }
            const int64_t lit = clauses_[f.clause][f.at++];
            flip(lit);
            f.flipped = lit;
            // Only the clauses that relied on -lit alone can have become false.
            size_t broken = 0;
            size_t only = 0;
            for (size_t j : occ_[code(-lit)]) {
                if (on[j] && nbTrue_[j] == 0) {
                    ++broken;
                    only = j;
                }
            }
            if (broken == 1 && !needed[only]) {
                needed[only] = true;
                stack.push_back({only, 0, 0});
            }
        }
    }

private:
    static size_t code(int64_t lit) { return 2 * static_cast<size_t>(varOf(lit)) + (lit < 0 ? 1 : 0); }
    bool isTrue(int64_t lit) const { return value_[static_cast<size_t>(varOf(lit))] == (lit > 0); }

    // Makes `lit` true (it was false).
    void flip(int64_t lit) {
        value_[static_cast<size_t>(varOf(lit))] = lit > 0;
        for (size_t j : occ_[code(lit)]) ++nbTrue_[j];
        for (size_t j : occ_[code(-lit)]) --nbTrue_[j];
    }

    const std::vector<std::vector<int64_t>>& clauses_;
    const std::vector<Role>& role_;
    std::vector<std::vector<size_t>> occ_;
    std::vector<bool> value_;
    std::vector<uint32_t> nbTrue_;
};

// Unit propagation with reasons over the selector clauses and the learned
// clauses, to check learned clauses and to explain "unsatisfiable" answers.
// Literal codes are 2*(v-1) + (negative ? 1 : 0) for solver variable v.
class Implications {
public:
    explicit Implications(int64_t nbVars)
        : value_(static_cast<size_t>(nbVars), 0),
          reason_(static_cast<size_t>(nbVars), -1),
          watchers_(2 * static_cast<size_t>(nbVars)),
          seen_(static_cast<size_t>(nbVars), 0) {}

    // Adds a clause (DIMACS literals of known variables, each once; values
    // cleared).
    void add(const std::vector<int64_t>& clause) {
        const auto i = static_cast<int32_t>(start_.size() - 1);
        for (int64_t lit : clause) lits_.push_back(code(lit));
        start_.push_back(lits_.size());
        if (clause.size() >= 2) {
            watchers_[static_cast<size_t>(lits_[start_[static_cast<size_t>(i)]])].push_back(i);
            watchers_[static_cast<size_t>(lits_[start_[static_cast<size_t>(i)] + 1])].push_back(i);
        } else {
            short_.push_back(i);
        }
    }
    size_t size() const { return start_.size() - 1; }

    // Propagates from `trueLits` (DIMACS); the conflicting clause, or -1.
    // The values stay until `clear`.
    int32_t propagate(const std::vector<int64_t>& trueLits) {
        for (int64_t lit : trueLits) {
            if (!assign(code(lit), -1)) return conflictOfAssumption_;
        }
        for (int32_t i : short_) {
            const size_t b = start_[static_cast<size_t>(i)];
            if (b == start_[static_cast<size_t>(i) + 1]) return i;
            if (!assign(lits_[b], i)) return i;
        }
        for (size_t head = 0; head < trail_.size(); ++head) {
            const int32_t falseLit = trail_[head] ^ 1;
            auto& list = watchers_[static_cast<size_t>(falseLit)];
            size_t kept = 0;
            int32_t conflict = -1;
            for (size_t r = 0; r < list.size(); ++r) {
                const int32_t i = list[r];
                if (conflict >= 0) {
                    list[kept++] = i;
                    continue;
                }
                int32_t* c = &lits_[start_[static_cast<size_t>(i)]];
                const size_t len = start_[static_cast<size_t>(i) + 1] - start_[static_cast<size_t>(i)];
                if (c[0] == falseLit) std::swap(c[0], c[1]);
                if (val(c[0]) > 0) {
                    list[kept++] = i;
                    continue;
                }
                size_t k = 2;
                while (k < len && val(c[k]) < 0) ++k;
                if (k < len) {
                    std::swap(c[1], c[k]);
                    watchers_[static_cast<size_t>(c[1])].push_back(i);
                    continue;
                }
                list[kept++] = i;
                if (!assign(c[0], i)) conflict = i;
            }
            list.resize(kept);
            if (conflict >= 0) return conflict;
        }
        return -1;
    }

    // The clauses behind a conflict: the conflicting clause and, back
    // through the reasons, every clause that forced one of its literals.
    std::vector<int32_t> explain(int32_t conflict) {
        std::vector<int32_t> used{conflict};
        for (size_t at = 0; at < used.size(); ++at) {
            const int32_t i = used[at];
            for (size_t k = start_[static_cast<size_t>(i)]; k < start_[static_cast<size_t>(i) + 1]; ++k) {
                const auto v = static_cast<size_t>(lits_[k] >> 1);
                if (seen_[v] || reason_[v] < 0) continue;
                seen_[v] = 1;
                seenVars_.push_back(static_cast<int32_t>(v));
                used.push_back(reason_[v]);
            }
        }
        for (int32_t v : seenVars_) seen_[static_cast<size_t>(v)] = 0;
        seenVars_.clear();
        return used;
    }

    const int32_t* begin(int32_t i) const { return &lits_[start_[static_cast<size_t>(i)]]; }
    const int32_t* end(int32_t i) const { return &lits_[start_[static_cast<size_t>(i) + 1]]; }

    void clear() {
        for (int32_t lit : trail_) {
            value_[static_cast<size_t>(lit >> 1)] = 0;
            reason_[static_cast<size_t>(lit >> 1)] = -1;
        }
        trail_.clear();
    }

    static int32_t code(int64_t lit) { return static_cast<int32_t>(2 * (varOf(lit) - 1) + (lit < 0 ? 1 : 0)); }

private:
    static constexpr int32_t conflictOfAssumption_ = -2;

    int8_t val(int32_t lit) const {
        const int8_t v = value_[static_cast<size_t>(lit >> 1)];
        return (lit & 1) ? static_cast<int8_t>(-v) : v;
    }
    // Makes `lit` true; false when it is already false.
    bool assign(int32_t lit, int32_t reason) {
        const int8_t v = val(lit);
        if (v != 0) return v > 0;
        value_[static_cast<size_t>(lit >> 1)] = (lit & 1) ? -1 : 1;
        reason_[static_cast<size_t>(lit >> 1)] = reason;
        trail_.push_back(lit);
        return true;
    }

    std::vector<int32_t> lits_;
    std::vector<size_t> start_{0};
    std::vector<int8_t> value_;
    std::vector<int32_t> reason_;
    std::vector<std::vector<int32_t>> watchers_;
    std::vector<int32_t> short_;
    std::vector<int32_t> trail_;
    std::vector<uint8_t> seen_;
    std::vector<int32_t> seenVars_;
};

// Collects the certificate of the deletion stage's solver and turns its
// "unsatisfiable" answers into cores.
class Cores {
public:
    // `cnf` are the selector clauses of a subset of `m` clauses; the
    // selector of clause i is variable base + 1 + i.
    Cores(const std::vector<std::vector<int64_t>>& cnf, size_t m, int64_t base)
        : m_(m), base_(base), nbVars_(base + static_cast<int64_t>(m)), db_(nbVars_),
          marks_(static_cast<size_t>(nbVars_) + 1, 0), named_(m, 0), hasSelector_(m, 0) {
        for (const auto& c : cnf) {
            db_.add(c);
            hasSelector_[static_cast<size_t>(c.back() - base_ - 1)] = 1;
        }
        reader_ = std::thread([this] {
            while (auto line = cert_.receive()) {
                std::lock_guard lock(mu_);
                lines_.push_back(std::move(*line));
            }
        });
    }
    ~Cores() {
        cert_.close();
        reader_.join();
    }
    Cores(const Cores&) = delete;
    Cores& operator=(const Cores&) = delete;

    Chan<std::string>* chan() { return &cert_; }

    bool active() const { return !broken_; }
    // Ends the use of cores: `core` answers nothing from now on.
    void stop() {
        broken_ = true;
        pending_.clear();
    }

    // Keeps the lines written since the last call: those of a search.
    void keep() {
        for (std::string& line : take()) pending_.push_back(std::move(line));
    }

    // After an "unsatisfiable" answer under `assumptions`: the clauses of a
    // core (all of them switched on), or nothing when none is found.
    std::optional<std::vector<bool>> core(const std::vector<solver::Lit>& assumptions) {
        keep();
        check();
        if (broken_) return std::nullopt;
        std::vector<int64_t> trueLits;
        trueLits.reserve(assumptions.size());
        for (solver::Lit a : assumptions) trueLits.push_back(a.Int());
        const int32_t conflict = db_.propagate(trueLits);
        std::optional<std::vector<bool>> in;
        if (conflict >= 0) {
            in.emplace(m_, false);
            for (int32_t i : db_.explain(conflict)) {
                for (const int32_t* l = db_.begin(i); l != db_.end(i); ++l) {
                    const int64_t v = (*l >> 1) + 1;
                    if (v > base_ && (*l & 1) == 0) (*in)[static_cast<size_t>(v - base_ - 1)] = true;
                }
            }
        }
        db_.clear();
        return in;
    }

private:
    // Checks the kept lines in order by reverse unit propagation and adds
    // their clauses. A line that does not check ends the use of cores:
    // answers stay right, only the shortcut is lost.
    void check() {
        std::vector<int64_t> negated;
        for (const std::string& line : pending_) {
            if (broken_) break;
            const auto fields = splitFields(line);
            if (fields.empty() || !parseInt64(fields[0]).ok()) continue;
            auto clause = parseClause(fields);
            // "0" closes a search that failed under the assumptions.
            if (!clause.ok() || clause->empty()) continue;
            for (int64_t lit : *clause) broken_ = broken_ || varOf(lit) > nbVars_;
            if (broken_) break;
            // Watching needs distinct literals; a clause with a literal and
            // its negation holds anyway.
            if (!normaliseClause(*clause, marks_)) continue;
            // The check switches every clause off whose selector the learned
            // clause lacks (see above): passing it shows that the clause
            // holds given only the clauses it names, which is what a core
            // needs, and it keeps the propagation to those clauses.
            negated.clear();
            for (int64_t lit : *clause) {
                negated.push_back(-lit);
                if (varOf(lit) > base_) named_[static_cast<size_t>(varOf(lit) - base_ - 1)] = 1;
            }
            for (size_t j = 0; j < m_; ++j) {
                if (!named_[j] && hasSelector_[j]) negated.push_back(base_ + 1 + static_cast<int64_t>(j));
            }
            for (int64_t lit : *clause) {
                if (varOf(lit) > base_) named_[static_cast<size_t>(varOf(lit) - base_ - 1)] = 0;
            }
            const int32_t conflict = db_.propagate(negated);
            db_.clear();
            if (conflict == -1) {
                broken_ = true;
                break;
            }
            db_.add(*clause);
        }
        pending_.clear();
    }

    std::vector<std::string> take() {
        // The queue hands a line over only when it is taken, and the reader
        // files a line before it takes the next: once this marker has been
        // taken, every earlier line is filed. (The marker itself is no
        // clause and is skipped wherever it ends up.)
        cert_.send("c");
        std::lock_guard lock(mu_);
        std::vector<std::string> out;
        out.swap(lines_);
        return out;
    }

    size_t m_;
    int64_t base_;
    int64_t nbVars_;
    Implications db_;  // selector clauses, then the checked learned clauses
    std::vector<int8_t> marks_;
    std::vector<uint8_t> named_;        // selectors of the clause being checked
    std::vector<uint8_t> hasSelector_;  // clauses that went to the solver
    std::vector<std::string> pending_;
    bool broken_ = false;
    Chan<std::string> cert_;
    std::mutex mu_;
    std::vector<std::string> lines_;
    std::thread reader_;
};

}  // namespace

Expected<Problem> Problem::MUSDeletion() {
    auto first = UnsatSubset();
    if (!first.ok()) return wrap("could not extract MUS", first.error());
    const Problem& sub = *first;
    const size_t m = sub.Clauses.size();

    const VarIndex ix = VarIndex::of(sub.Clauses, sub.NbVars);
    const int64_t base = ix.size();
    if (base + static_cast<int64_t>(m) > solver::maxNbVars) {
        return Error("could not extract MUS: too many variables and clauses to number their selectors");
    }

    std::vector<Role> role(m, Role::selected);
    std::vector<std::vector<int64_t>> lits(m);  // solver numbering, without selectors
    std::vector<std::vector<int64_t>> cnf;
    std::vector<size_t> slot(m, 0);  // index of clause i's assumption
    std::vector<solver::Lit> assumptions;
    std::vector<int8_t> marks(static_cast<size_t>(base) + 1, 0);
    size_t emptiesOn = 0;
    for (size_t i = 0; i < m; ++i) {
        std::vector<int64_t>& c = lits[i];
        for (int64_t lit : sub.Clauses[i]) c.push_back(ix.toSolver(lit));
        if (c.empty()) {
            role[i] = Role::empty;
            ++emptiesOn;
            continue;
        }
        if (!normaliseClause(c, marks)) {
            role[i] = Role::alwaysTrue;
            continue;
        }
        const int64_t selector = base + 1 + static_cast<int64_t>(i);
        cnf.push_back(c);
        cnf.back().push_back(selector);
        slot[i] = assumptions.size();
        assumptions.push_back(solver::IntToLit(static_cast<int32_t>(-selector)));
    }

    Cores cores(cnf, m, base);
    solver::Problem sp = solver::ParseSlice(cnf);
    auto s = solver::Solver::New(sp);
    solver::CertificateQueue lines(*cores.chan());
    auto restIsSat = [&] {
        // Assumptions are no consequences of the clauses: keep them out of
        // the certificate rather than send them only to be dropped.
        s->setProofObserver(nullptr);
        s->Assume(assumptions);
        s->setProofObserver(cores.active() ? &lines : nullptr);
        const bool sat = s->Solve() == solver::Sat;
        if (cores.active()) cores.keep();
        return sat;
    };

    Rotation rotation(lits, role, base);
    std::vector<bool> on(m, true);
    std::vector<bool> needed(m, false);  // shown needed by a model
    // Clauses switched on that are unsatisfiable together, when known.
    std::optional<std::vector<bool>> core;
    // Cores cost a certificate line per learned clause and a check of each.
    // On sets whose cores hold nearly every clause still to be tried (as
    // random ones tend to) they save almost no solve: stop collecting them
    // after a few such cores in a row.
    int poorCores = 0;
    int satInARow = 0;
    auto weighCore = [&](const std::vector<bool>& in, size_t from) {
        size_t untried = 0, outside = 0;
        for (size_t j = from; j < m; ++j) {
            if (role[j] != Role::selected || needed[j]) continue;
            ++untried;
            outside += !in[j];
        }
        poorCores = 10 * outside < untried ? poorCores + 1 : 0;
        if (poorCores == 3) cores.stop();
    };
    if (emptiesOn == 0 && !restIsSat()) {
        core = cores.core(assumptions);
        if (core) weighCore(*core, 0);
    }
    for (size_t i = 0; i < m; ++i) {
        switch (role[i]) {
            case Role::alwaysTrue:
                on[i] = false;
                break;
            case Role::empty:
                // The rest is unsatisfiable while another empty clause is on.
                on[i] = emptiesOn == 1 && restIsSat();
                if (!on[i]) --emptiesOn;
                break;
            case Role::selected:
                if (emptiesOn > 0 || (core && !(*core)[i])) {
                    // The rest is unsatisfiable without asking.
                    assumptions[slot[i]] = ~assumptions[slot[i]];
                    on[i] = false;
                } else if (!needed[i]) {
                    assumptions[slot[i]] = ~assumptions[slot[i]];
                    on[i] = restIsSat();
                    if (on[i]) {
                        // Long runs of needed clauses ask for no core: their
                        // certificate lines would only cost.
                        if (++satInARow == 20 && cores.active()) cores.stop();
                        assumptions[slot[i]] = ~assumptions[slot[i]];
                        rotation.run(i, s->Model(), on, needed);
                    } else {
                        satInARow = 0;
                        core = cores.core(assumptions);
                        if (core) weighCore(*core, i + 1);
                    }
                }
                break;
        }
    }

    Problem mus;
    mus.NbVars = sub.NbVars;
    for (size_t i = 0; i < m; ++i) {
        if (on[i]) mus.Clauses.push_back(sub.Clauses[i]);
    }
    mus.nbClauses = static_cast<int64_t>(mus.Clauses.size());
    return mus;
}

Expected<Problem> Problem::MUS() { return MUSDeletion(); }

}  // namespace parvel::explain
