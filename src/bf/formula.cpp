// Formula nodes, their construction and release, printing, evaluation and
// the negation normal form.
//
// A node is one allocation: a small header followed by its operand handles,
// so a two-operand `and` costs 40 bytes and a variable 24. The two
// constants are static nodes that are never counted or freed.
#include "bf/formula.h"

#include <cstring>
#include <new>
#include <string>

namespace parvel::bf {

Name::Name(std::string_view text) {
    if (text.empty()) return;
    void* mem = ::operator new(sizeof(Rep) + text.size());
    rep_ = new (mem) Rep{{1}, text.size()};
    std::memcpy(reinterpret_cast<char*>(rep_ + 1), text.data(), text.size());
}

Name::Name(const Name& other) : rep_(other.rep_) {
    if (rep_) rep_->refs.fetch_add(1, std::memory_order_relaxed);
}

Name::~Name() {
    if (rep_ && rep_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        rep_->~Rep();
        ::operator delete(rep_);
    }
}

struct Node {
    // While the node lives: the number of handles on it. Once it has dropped
    // to zero the field holds the next node waiting to be freed, so that
    // releasing a tree needs neither recursion nor memory.
    std::atomic<uint64_t> refs;
    Kind kind;
    bool dummy = false;
    bool isSigned = false;
    uint32_t nbOps = 0;
    Name name;

    constexpr explicit Node(Kind k) : refs(1), kind(k) {}
    Formula* ops() { return reinterpret_cast<Formula*>(this + 1); }
    const Formula* ops() const { return reinterpret_cast<const Formula*>(this + 1); }
};
static_assert(sizeof(Node) % alignof(Formula) == 0, "operands must follow the header aligned");

namespace detail {
constinit Node trueNode{Kind::TrueConst};
constinit Node falseNode{Kind::FalseConst};
}  // namespace detail

namespace {

// The constants are compared by address, never read, so that handles on
// them stay valid whatever the order of static destruction.
bool isStatic(const Node* n) { return n == &detail::trueNode || n == &detail::falseNode; }

}  // namespace

// The one place that sees inside a handle.
struct NodeAccess {
    static const Node* node(const Formula& f) { return f.n_; }
    static Node* take(Formula& f) {
        Node* n = f.n_;
        f.n_ = nullptr;
        return n;
    }
    // A new handle on an existing node.
    static Formula share(const Node* n) {
        Formula f(const_cast<Node*>(n));                                       // the handle adopts one count...
        if (!isStatic(n)) f.n_->refs.fetch_add(1, std::memory_order_relaxed);  // ...which is added here
        return f;
    }
};

namespace {

const Node* nodeOf(const Formula& f) { return NodeAccess::node(f); }

void destroyNode(Node* n) {
    Formula* ops = n->ops();
    for (uint32_t i = 0; i < n->nbOps; ++i) ops[i].~Formula();
    n->~Node();
    ::operator delete(n);
}

// Frees `root`, whose count has just dropped to zero, and every node that
// only it kept alive. The nodes to free are chained through their spent
// count fields: a chain of a million nodes is released without recursion
// and without allocating.
void releaseTree(Node* root) {
    root->refs.store(0, std::memory_order_relaxed);
    Node* pending = root;
    while (pending) {
        Node* n = pending;
        pending = reinterpret_cast<Node*>(static_cast<uintptr_t>(n->refs.load(std::memory_order_relaxed)));
        Formula* ops = n->ops();
        for (uint32_t i = 0; i < n->nbOps; ++i) {
            Node* c = NodeAccess::take(ops[i]);
            if (c && !isStatic(c) && c->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                c->refs.store(reinterpret_cast<uintptr_t>(pending), std::memory_order_relaxed);
                pending = c;
            }
        }
        destroyNode(n);
    }
}

}  // namespace

void Formula::retain() {
    if (!isStatic(n_)) n_->refs.fetch_add(1, std::memory_order_relaxed);
}

void Formula::release() {
    if (!isStatic(n_) && n_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) releaseTree(n_);
}

namespace {

const Node& checked(const Formula& f) {
    const Node* n = nodeOf(f);
    if (!n) fatal("null formula");
    return *n;
}

}  // namespace

Kind Formula::kind() const { return checked(*this).kind; }
std::string_view Formula::name() const { return checked(*this).name.view(); }
const Name& Formula::nameRef() const { return checked(*this).name; }
bool Formula::dummy() const { return checked(*this).dummy; }
bool Formula::isSigned() const { return checked(*this).isSigned; }
std::span<const Formula> Formula::operands() const {
    const Node& n = checked(*this);
    return {n.ops(), n.nbOps};
}

namespace {

Formula makeNode(Kind kind, Name name, bool dummy, bool isSigned, std::span<Formula> ops) {
    if (ops.size() > UINT32_MAX) fatal("too many operands in formula");
    void* mem = ::operator new(sizeof(Node) + ops.size() * sizeof(Formula));
    Node* n = new (mem) Node(kind);
    n->dummy = dummy;
    n->isSigned = isSigned;
    n->name = std::move(name);
    n->nbOps = static_cast<uint32_t>(ops.size());
    Formula* dst = n->ops();
    for (size_t i = 0; i < ops.size(); ++i) new (dst + i) Formula(std::move(ops[i]));
    return Formula(n);
}

}  // namespace

Formula Var(std::string_view name) { return makeNode(Kind::Variable, Name(name), false, false, {}); }
Formula Variable(Name name, bool dummy) { return makeNode(Kind::Variable, std::move(name), dummy, false, {}); }
Formula Literal(Name name, bool dummy, bool isSigned) {
    return makeNode(Kind::Lit, std::move(name), dummy, isSigned, {});
}

Formula Not(Formula f) { return makeNode(Kind::Not, Name(), false, false, std::span<Formula>(&f, 1)); }

Formula And(std::vector<Formula> operands) { return makeNode(Kind::And, Name(), false, false, operands); }
Formula And(std::initializer_list<Formula> operands) { return And(std::vector<Formula>(operands)); }
Formula Or(std::vector<Formula> operands) { return makeNode(Kind::Or, Name(), false, false, operands); }
Formula Or(std::initializer_list<Formula> operands) { return Or(std::vector<Formula>(operands)); }

Formula Implies(Formula f1, Formula f2) { return Or({Not(std::move(f1)), std::move(f2)}); }

Formula Eq(Formula f1, Formula f2) {
    Formula left = Or({Not(f1), f2});
    Formula right = Or({std::move(f1), Not(std::move(f2))});
    return And({std::move(left), std::move(right)});
}

std::string Formula::String() const {
    std::string out;
    struct Frame {
        const Node* n;
        uint32_t next;
    };
    std::vector<Frame> stack;
    // Prints a leaf whole, or the opening text of a node with operands and
    // schedules the operands.
    auto open = [&](const Node* n) {
        switch (n->kind) {
            case Kind::Variable: out += n->name.view(); return;
            case Kind::Lit:
                if (n->isSigned) {
                    out += "not(";
                    out += n->name.view();
                    out += ')';
                } else {
                    out += n->name.view();
                }
                return;
            case Kind::TrueConst: out += "\u22a4"; return;
            case Kind::FalseConst: out += "\u22a5"; return;
            case Kind::Not: out += "not("; break;
            case Kind::And: out += "and("; break;
            case Kind::Or: out += "or("; break;
        }
        stack.push_back({n, 0});
    };
    open(&checked(*this));
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.n->nbOps) {
            out += ')';
            stack.pop_back();
            continue;
        }
        if (top.next > 0) out += ", ";
        const Node* child = nodeOf(top.n->ops()[top.next++]);
        open(child);  // may grow the stack: `top` is not used after this
    }
    return out;
}

bool Formula::Eval(const Assignment& assignment) const {
    auto lookup = [&](const Node* n) {
        auto it = assignment.find(std::string(n->name.view()));
        return it != assignment.end() && it->second;
    };
    struct Frame {
        const Node* n;
        uint32_t next;
        bool acc;  // and: all true so far; or: one true so far; not: the operand
    };
    std::vector<Frame> stack;
    bool value = false;  // the value of the node just finished
    bool haveValue = false;
    const Node* n = &checked(*this);
    for (;;) {
        if (n) {
            // Evaluate a leaf at once, or open a frame for a node with operands.
            switch (n->kind) {
                case Kind::Variable:
                    value = lookup(n);
                    haveValue = true;
                    break;
                case Kind::Lit:
                    value = lookup(n) != n->isSigned;
                    haveValue = true;
                    break;
                case Kind::TrueConst:
                    value = true;
                    haveValue = true;
                    break;
                case Kind::FalseConst:
                    value = false;
                    haveValue = true;
                    break;
                case Kind::Not: stack.push_back({n, 0, false}); break;
                case Kind::And: stack.push_back({n, 0, true}); break;
                case Kind::Or: stack.push_back({n, 0, false}); break;
            }
            n = nullptr;
        }
        if (stack.empty()) return value;
        Frame& top = stack.back();
        if (haveValue) {
            haveValue = false;
            switch (top.n->kind) {
                case Kind::And: top.acc = top.acc && value; break;
                case Kind::Or: top.acc = top.acc || value; break;
                default: top.acc = !value; break;
            }
        }
        // A conjunction with a false operand, or a disjunction with a true
        // one, is decided: the remaining operands are not looked at.
        const bool decided = (top.n->kind == Kind::And && !top.acc) || (top.n->kind == Kind::Or && top.acc);
        if (decided || top.next == top.n->nbOps) {
            value = top.acc;
            haveValue = true;
            stack.pop_back();
            continue;
        }
        n = nodeOf(top.n->ops()[top.next++]);
    }
}

Formula Formula::nnf() const {
    auto nf = normalForm(*this, UINT64_MAX);
    if (!nf) fatal(nf.error().message);
    return std::move(nf.value());
}

// The normal form is built bottom-up with two explicit stacks: `frames` for
// the `and` and `or` nodes being normalised, and `items` for the operands
// collected so far. A frame either owns a list of items (it will build one
// node from it) or adds to the list of the frame below it: an `and` operand
// of an `and` (after pushing negations down) is not normalised into a node
// of its own and then flattened, it adds its operands straight to its
// parent's list. That gives the flattening of the rules without copying
// operand lists, which would make a right-nested chain quadratic.
Expected<Formula> normalForm(const Formula& f, uint64_t maxSize) {
    struct Frame {
        const Node* n;
        uint32_t next;
        bool neg;    // the node stands under an odd number of negations
        bool conj;   // its operands are conjoined (and, or negated or)
        bool owner;  // it builds a node from items[start..]
        size_t start;
    };
    std::vector<Frame> frames;
    std::vector<Formula> items;
    uint64_t size = 0;
    auto tooLarge = [&] {
        return Error("normal form too large: more than " + std::to_string(maxSize) + " nodes and operands");
    };

    // Pushes negations through `not` nodes: `not` of `not` cancels, so
    // only the parity matters.
    auto resolve = [](const Node* n, bool& neg) {
        while (n->kind == Kind::Not) {
            neg = !neg;
            n = nodeOf(n->ops()[0]);
        }
        return n;
    };
    // The normal form of a leaf under `neg`, or null for an `and` / `or`.
    auto leaf = [&](const Node* n, bool neg) -> Formula {
        switch (n->kind) {
            case Kind::Variable: ++size; return Literal(n->name, n->dummy, neg);
            case Kind::Lit: {
                ++size;
                if (!neg) return NodeAccess::share(n);
                return Literal(n->name, n->dummy, !n->isSigned);
            }
            case Kind::TrueConst: return neg ? False : True;
            case Kind::FalseConst: return neg ? True : False;
            case Kind::And:
            case Kind::Or: return Formula();
            case Kind::Not: break;
        }
        fatal("invalid formula type");
    };
    auto open = [&](const Node* n, bool neg, bool parentConj, bool hasParent) {
        const bool conj = (n->kind == Kind::And) != neg;
        const bool inlined = hasParent && conj == parentConj;
        frames.push_back({n, 0, neg, conj, !inlined, items.size()});
    };

    bool neg = false;
    const Node* root = resolve(&checked(f), neg);
    Formula value = leaf(root, neg);
    if (value) return value;
    open(root, neg, false, false);

    bool delivering = false;  // `value` holds a finished normal form for the top frame
    while (!frames.empty()) {
        if (delivering) {
            delivering = false;
            Frame& top = frames.back();
            const Kind k = nodeOf(value)->kind;
            const Kind same = top.conj ? Kind::And : Kind::Or;
            const Kind absorbing = top.conj ? Kind::FalseConst : Kind::TrueConst;
            const Kind neutral = top.conj ? Kind::TrueConst : Kind::FalseConst;
            if (k == neutral) continue;
            if (k == absorbing) {
                // The whole list of the owning frame collapses to the constant,
                // which then goes to the owner's parent.
                while (!frames.back().owner) frames.pop_back();
                items.resize(frames.back().start);
                frames.pop_back();
                if (frames.empty()) return value;
                delivering = true;
                continue;
            }
            if (k == same) {
                for (const Formula& op : value.operands()) items.push_back(op);
            } else {
                items.push_back(std::move(value));
            }
            value = Formula();
            continue;
        }
        Frame& top = frames.back();
        if (top.next == top.n->nbOps) {
            const Frame done = top;
            frames.pop_back();
            if (!done.owner) continue;
            const size_t count = items.size() - done.start;
            if (count == 0) {
                value = done.conj ? True : False;
            } else if (count == 1) {
                value = std::move(items.back());
                items.pop_back();
            } else {
                size += 1 + count;
                if (size > maxSize) return tooLarge();
                value = makeNode(done.conj ? Kind::And : Kind::Or, Name(), false, false,
                                 std::span<Formula>(items.data() + done.start, count));
                items.resize(done.start);
            }
            if (frames.empty()) return value;
            delivering = true;
            continue;
        }
        bool childNeg = top.neg;
        const Node* child = resolve(nodeOf(top.n->ops()[top.next++]), childNeg);
        value = leaf(child, childNeg);
        if (size > maxSize) return tooLarge();
        if (value) {
            delivering = true;
        } else {
            open(child, childNeg, top.conj, true);  // `top` is not used after this
        }
    }
    return value;
}

}  // namespace parvel::bf
