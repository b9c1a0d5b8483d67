// The recursive-descent parser of formula files, run on an explicit stack.
//
// Each grammar level is a procedure with a few resume points: a frame
// records the procedure, where it stopped, and the left operand it holds
// while a sub-procedure parses the right one. Chains of operands, runs of
// "^" and nested parentheses therefore nest frames on the heap instead of
// the call stack, and a file of a million formulas joined by ";" is as safe
// as a short one. The checks and messages of each procedure come in the
// order of the grammar's definition, so every error names the same token
// and position as the plain recursive reading would.
#include "bf/parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "bf/tokenizer.h"
#include "bf/unique.h"
#include "platform/quote.h"

namespace parvel::bf {
namespace {

// Words that may not name a variable inside braces (elsewhere they may).
constexpr std::array<std::string_view, 25> reservedWords = {
    "break", "case",   "chan",   "const",  "continue", "default", "defer",     "else", "fallthrough",
    "for",   "func",   "go",     "goto",   "if",       "import",  "interface", "map",  "package",
    "range", "return", "select", "struct", "switch",   "type",    "var"};

bool isReserved(std::string_view s) {
    for (std::string_view w : reservedWords) {
        if (w == s) return true;
    }
    return false;
}

bool isOperator(std::string_view s) { return s == "=" || s == "->" || s == "|" || s == "&" || s == ";"; }

// The variables of a parse by name, one node per name, in an
// open-addressing table: every name token of the file is looked up here.
// A slot keeps the name's size and first eight bytes beside its hash, so
// that a short name is recognised without reading the name's storage.
class VariableTable {
public:
    Formula get(std::string_view name) {
        const uint64_t h = std::hash<std::string_view>{}(name);
        const uint64_t p = prefix(name);
        if (2 * (count_ + 1) > slots_.size()) grow();
        const size_t mask = slots_.size() - 1;
        size_t i = h & mask;
        while (slots_[i].var) {
            const Slot& s = slots_[i];
            if (s.hash == h && s.prefix == p && s.size == name.size() && (name.size() <= 8 || s.name.view() == name)) {
                return s.var;
            }
            i = (i + 1) & mask;
        }
        Formula v = Var(name);
        slots_[i] = {h, p, name.size(), v.nameRef(), v};
        ++count_;
        return v;
    }

private:
    struct Slot {
        uint64_t hash = 0;
        uint64_t prefix = 0;
        size_t size = 0;
        Name name;
        Formula var;
    };
    static uint64_t prefix(std::string_view name) {
        uint64_t p = 0;
        std::memcpy(&p, name.data(), std::min<size_t>(8, name.size()));
        return p;
    }
    void grow() {
        std::vector<Slot> old(std::max<size_t>(64, 2 * slots_.size()));
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (Slot& s : old) {
            if (!s.var) continue;
            size_t i = s.hash & mask;
            while (slots_[i].var) i = (i + 1) & mask;
            slots_[i] = std::move(s);
        }
    }
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

// The grammar's procedures, loosest first.
enum class Proc : uint8_t { Clause, Equiv, Implies, Or, And, Not, Basic };

struct Frame {
    Proc proc;
    uint8_t step = 0;  // the resume point
    Formula left;      // the operand parsed before the call in progress
};

class Parser {
public:
    Parser(Input& in, const ParseLimits& limits, std::string* diag) : s_(in, diag), limits_(limits) {}

    Expected<Formula> parse();

private:
    void scan() {
        if (!eof_) {
            if (s_.scan() == Token::Eof) eof_ = true;
        }
        token_ = s_.text();
    }
    std::string at() const { return s_.pos().String(); }
    Error unexpected() const { return Error("unexpected token " + quote(token_) + " at " + at()); }
    bool is(std::string_view t) const { return !eof_ && token_ == t; }

    // Counts `n` more nodes against the limit.
    bool grow(uint64_t n) {
        nbNodes_ += n;
        return nbNodes_ <= limits_.maxNodes;
    }
    Error tooLarge() const {
        return Error("formula too large: more than " + std::to_string(limits_.maxNodes) + " nodes at " + at());
    }

    // The variable of a name: one node per name, shared by every occurrence.
    Formula variable(std::string_view name) { return vars_.get(name); }

    Expected<Formula> uniqueSet();

    Tokenizer s_;
    ParseLimits limits_;
    bool eof_ = false;
    std::string_view token_;
    uint64_t nbNodes_ = 0;
    uint64_t auxNameBytes_ = 0;
    VariableTable vars_;
    // The auxiliary definitions of the file's exactly-one sets, and the
    // names of their auxiliaries, which also tell the sets already defined.
    std::vector<Formula> definitions_;
    SetNames setNames_;
};

// "{" names "}": the current token is the "{". On the first pass the loop
// reads the token after "{" as a name even when it is "}", so "{}" alone
// is unfinished and "{}}" is the set of the single name "}".
Expected<Formula> Parser::uniqueSet() {
    std::vector<Formula> vars;
    uint64_t joined = 0;
    for (;;) {
        if (token_ == "}") {
            const uint64_t bytes = uniqueNameBytes(vars.size(), joined);
            if (bytes > limits_.maxAuxNameBytes - auxNameBytes_) {
                return Error("exactly-one set of " + std::to_string(vars.size()) + " names at " + at() +
                             " is too large: its auxiliary names would take " + std::to_string(bytes) +
                             " bytes, more than the " + std::to_string(limits_.maxAuxNameBytes - auxNameBytes_) +
                             " left");
            }
            if (!grow(10 * vars.size() + 10)) return tooLarge();
            auxNameBytes_ += bytes;
            scan();
            // The definitions of a set's auxiliaries are asserted once for
            // the whole file, whatever the set's position (see unique.h).
            return uniqueRec(vars, &definitions_, &setNames_);
        }
        scan();
        if (eof_) return Error("expected identifier, found EOF at " + at());
        if (isReserved(token_)) return Error("expected variable name, found " + quote(token_) + " at " + at());
        joined += token_.size() + (vars.empty() ? 0 : 1);
        vars.push_back(variable(token_));
        scan();
        if (eof_) return Error("expected comma or closing brace, found EOF at " + at());
        if (token_ != "}" && token_ != ",") {
            return Error("expected comma or closing brace, found " + quote(token_) + " at " + at());
        }
    }
}

Expected<Formula> Parser::parse() {
    scan();
    std::vector<Frame> stack;
    stack.push_back({Proc::Clause, 0, {}});
    Formula ret;  // what the procedure that just returned produced
    // `call` suspends the top frame at `resume` and starts `p`; `done`
    // returns `f` from the top frame. The top frame must not be used after
    // either, since `call` may move the stack.
    auto call = [&](uint8_t resume, Proc p) {
        stack.back().step = resume;
        stack.push_back({p, 0, {}});
    };
    auto done = [&](Formula f) {
        ret = std::move(f);
        stack.pop_back();
    };

    while (!stack.empty()) {
        Frame& fr = stack.back();
        switch (fr.proc) {
            case Proc::Clause:  // f ";" g, and a final ";"
                if (fr.step == 0) {
                    if (isOperator(token_)) return unexpected();
                    call(1, Proc::Equiv);
                } else if (fr.step == 1) {
                    fr.left = std::move(ret);
                    if (is(";")) {
                        scan();
                        if (!eof_) {
                            call(2, Proc::Clause);
                            break;
                        }
                    }
                    done(std::move(fr.left));
                } else {
                    if (!grow(1)) return tooLarge();
                    done(And({std::move(fr.left), std::move(ret)}));
                }
                break;

            case Proc::Equiv:  // f "=" g
                if (fr.step == 0) {
                    if (eof_) return Error("At position " + at() + ", expected expression, found EOF");
                    if (isOperator(token_)) return unexpected();
                    call(1, Proc::Implies);
                } else if (fr.step == 1) {
                    fr.left = std::move(ret);
                    if (is("=")) {
                        scan();
                        if (eof_) return Error("unexpected EOF");
                        call(2, Proc::Equiv);
                        break;
                    }
                    done(std::move(fr.left));
                } else {
                    if (!grow(5)) return tooLarge();
                    done(Eq(std::move(fr.left), std::move(ret)));
                }
                break;

            case Proc::Implies:  // f "-" ">" g
                if (fr.step == 0) {
                    call(1, Proc::Or);
                } else if (fr.step == 1) {
                    fr.left = std::move(ret);
                    if (is("-")) {
                        scan();
                        if (eof_) return Error("unexpected EOF");
                        if (token_ != ">")
                            return Error("invalid token " + quote("-" + std::string(token_)) + " at " + at());
                        scan();
                        if (eof_) return Error("unexpected EOF");
                        call(2, Proc::Implies);
                        break;
                    }
                    done(std::move(fr.left));
                } else {
                    if (!grow(2)) return tooLarge();
                    done(Implies(std::move(fr.left), std::move(ret)));
                }
                break;

            case Proc::Or:   // f "|" g
            case Proc::And:  // f "&" g
            {
                const bool isOr = fr.proc == Proc::Or;
                if (fr.step == 0) {
                    call(1, isOr ? Proc::And : Proc::Not);
                } else if (fr.step == 1) {
                    fr.left = std::move(ret);
                    if (is(isOr ? "|" : "&")) {
                        scan();
                        if (eof_) return Error("unexpected EOF");
                        call(2, fr.proc);
                        break;
                    }
                    done(std::move(fr.left));
                } else {
                    if (!grow(1)) return tooLarge();
                    done(isOr ? Or({std::move(fr.left), std::move(ret)}) : And({std::move(fr.left), std::move(ret)}));
                }
                break;
            }

            case Proc::Not:  // "^" f
                if (fr.step == 0) {
                    if (isOperator(token_)) return unexpected();
                    if (token_ == "^") {
                        scan();
                        if (eof_) return Error("unexpected EOF");
                        call(1, Proc::Not);
                        break;
                    }
                    // The rest is the basic level: continue in this frame.
                    fr.proc = Proc::Basic;
                } else {
                    if (!grow(1)) return tooLarge();
                    done(Not(std::move(ret)));
                }
                break;

            case Proc::Basic:  // "(" f ")", "{" names "}", or a name
                if (fr.step == 0) {
                    if (isOperator(token_) || token_ == ")") return unexpected();
                    if (token_ == "(") {
                        scan();
                        call(1, Proc::Equiv);
                        break;
                    }
                    if (token_ == "{") {
                        auto set = uniqueSet();
                        if (!set) return set.error();
                        done(std::move(set.value()));
                        break;
                    }
                    Formula v = variable(token_);
                    scan();
                    done(std::move(v));
                } else {
                    if (eof_) return Error("expected closing parenthesis, found EOF at " + at());
                    if (token_ != ")")
                        return Error("expected closing parenthesis, found " + quote(token_) + " at " + at());
                    scan();
                    done(std::move(ret));
                }
                break;
        }
    }
    if (!eof_) return Error("expected EOF, found " + quote(token_) + " at " + at());
    if (definitions_.empty()) return ret;
    if (!grow(1)) return tooLarge();
    definitions_.insert(definitions_.begin(), std::move(ret));
    return And(std::move(definitions_));
}

}  // namespace

Expected<Formula> Parse(Input& in, std::string* diagnostics) { return Parse(in, ParseLimits{}, diagnostics); }

Expected<Formula> Parse(Input& in, const ParseLimits& limits, std::string* diagnostics) {
    Parser p(in, limits, diagnostics);
    auto f = p.parse();
    // A read failure looks like the end of the input to the grammar; its
    // own message is the one that explains what went wrong.
    if (in.error().message.size() > 0) return in.error();
    return f;
}

}  // namespace parvel::bf
