/*
 * Splits a set of variables into the parts that the unsatisfied constraints still connect, and
 * gives each part a canonical key and a hash. The constructor builds the fixed adjacency and
 * occurrence lists; setRoot must run before split, as it sizes the arrays split works in. split
 * reorders a parent's range of vars in place, so its children are consecutive subranges, and
 * stores their keys while the budget lasts; key returns a stored key or rebuilds it, and
 * countSmall counts a part from it. satisfied leaves residual degrees in resDegree_ for the key
 * builders.
 */
#include "count/components.h"

#include <algorithm>
#include <numeric>

#include "platform/error.h"

namespace parvel::count {

Components::Components(const Engine& e, size_t keyBudgetWords) : e_(e), keyBudget_(keyBudgetWords) {
    const auto n = static_cast<size_t>(e.nbVars());
    const uint32_t nbLong = e.nbLongClauses();
    // Constraint ids share one numbering: long clauses come first, weighted constraints after
    // them. With 10 long clauses, id 12 is weighted constraint 2.
    const uint32_t nbCons = nbLong + e.nbPBs();

    std::vector<uint32_t> nb(n + 1, 0);
    for (const auto& [a, b] : e.binaries()) {
        ++nb[static_cast<size_t>(a.Var().index())];
        ++nb[static_cast<size_t>(b.Var().index())];
    }
    binStart_.assign(n + 1, 0);
    // Counts become start offsets: degrees 2, 0, 1 give starts 0, 2, 2, 3, so the neighbours of v
    // lie from binStart_[v] up to, not including, binStart_[v + 1].
    for (size_t v = 0; v < n; ++v) binStart_[v + 1] = binStart_[v] + nb[v];
    binAdj_.resize(binStart_[n]);
    binOther_.resize(binStart_[n]);
    std::vector<uint32_t> fill(binStart_.begin(), binStart_.end() - 1);
    for (const auto& [a, b] : e.binaries()) {
        const uint32_t ia = fill[static_cast<size_t>(a.Var().index())]++;
        const uint32_t ib = fill[static_cast<size_t>(b.Var().index())]++;
        binAdj_[ia] = b.Var().index();
        binOther_[ia] = std::make_pair(a, b);
        binAdj_[ib] = a.Var().index();
        binOther_[ib] = std::make_pair(b, a);
    }

    auto forLits = [&](uint32_t cid, auto f) {
        if (cid < nbLong) {
            const Lit* l = e.clauseLits(cid);
            for (uint32_t k = 0; k < e.clauseSize(cid); ++k) f(l[k]);
        } else {
            const Lit* l = e.pbLits(cid - nbLong);
            for (uint32_t k = 0; k < e.pbSize(cid - nbLong); ++k) f(l[k]);
        }
    };
    std::fill(nb.begin(), nb.end(), 0);
    for (uint32_t cid = 0; cid < nbCons; ++cid)
        forLits(cid, [&](Lit l) { ++nb[static_cast<size_t>(l.Var().index())]; });
    occStart_.assign(n + 1, 0);
    for (size_t v = 0; v < n; ++v) occStart_[v + 1] = occStart_[v] + nb[v];
    occ_.resize(occStart_[n]);
    fill.assign(occStart_.begin(), occStart_.end() - 1);
    for (uint32_t cid = 0; cid < nbCons; ++cid) {
        forLits(cid, [&](Lit l) { occ_[fill[static_cast<size_t>(l.Var().index())]++] = cid; });
    }

    vars.resize(n);
    std::iota(vars.begin(), vars.end(), 0);
    stamp_.assign(n, 0);
    cstamp_.assign(nbCons, 0);
    resDegree_.assign(e.nbPBs(), 0);
    occLong_.assign(n, 0);
    occBin_.assign(n, 0);
    local_.assign(n, 0);
    pos_.resize(n);
    std::iota(pos_.begin(), pos_.end(), 0);
}

uint32_t Components::moveToEnd(const std::vector<uint8_t>& last) {
    std::stable_partition(vars.begin(), vars.end(), [&](int32_t v) { return !last[static_cast<size_t>(v)]; });
    uint32_t front = 0;
    for (uint32_t i = 0; i < vars.size(); ++i) {
        pos_[static_cast<size_t>(vars[i])] = i;
        if (!last[static_cast<size_t>(vars[i])]) ++front;
    }
    return front;
}

// True when the constraint holds whatever the open variables become. Otherwise, for a weighted
// constraint, the weight still needed goes to resDegree_ as a side effect: with weights 3, 2, 1,
// degree 4 and only the first literal true, it is 1. On a true result the old value stays, so
// callers read it only after false.
bool Components::satisfied(uint32_t cid) {
    const uint32_t nbLong = e_.nbLongClauses();
    if (cid < nbLong) {
        const Lit* l = e_.clauseLits(cid);
        const uint32_t n = e_.clauseSize(cid);
        for (uint32_t k = 0; k < n; ++k) {
            if (e_.value(l[k]) > 0) return true;
        }
        return false;
    }
    const uint32_t j = cid - nbLong;
    const Lit* l = e_.pbLits(j);
    const int64_t* w = e_.pbWeights(j);
    const int64_t degree = e_.pbDegree(j);
    const uint32_t n = e_.pbSize(j);
    int64_t sum = 0;  // at most the weight sum, which fits
    for (uint32_t k = 0; k < n; ++k) {
        if (e_.value(l[k]) > 0) {
            sum += w[k];
            if (sum >= degree) return true;
        }
    }
    resDegree_[j] = degree - sum;
    return false;
}

uint64_t Components::hashKey(const uint32_t* key, uint32_t len) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ len;
    for (uint32_t i = 0; i < len; ++i) {
        h ^= key[i];
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// Layout: the number of variables, the variables, then the constraint ids, a weighted one followed
// by the low and high half of its residual degree. Variables 2 and 5 with clause 7 and weighted
// constraint 9 needing 3 give 2 2 5 7 9 3 0. Binary clauses are left out because the variable list
// already determines those among open variables. `vs` must be sorted already; `cons` is sorted
// here.
void Components::buildKey(const int32_t* vs, uint32_t nv, std::vector<uint32_t>& cons, std::vector<uint32_t>& out) {
    const uint32_t nbLong = e_.nbLongClauses();
    std::sort(cons.begin(), cons.end());
    out.clear();
    out.push_back(nv);
    for (uint32_t i = 0; i < nv; ++i) out.push_back(static_cast<uint32_t>(vs[i]));
    for (uint32_t cid : cons) {
        out.push_back(cid);
        if (cid >= nbLong) {
            const auto d = static_cast<uint64_t>(resDegree_[cid - nbLong]);
            out.push_back(static_cast<uint32_t>(d));
            out.push_back(static_cast<uint32_t>(d >> 32));
        }
    }
}

// Takes the first `end` variables as the root, with every constraint at its full degree; split
// drops the satisfied ones and works out residual degrees itself.
void Components::setRoot(uint32_t end) {
    std::sort(vars.begin(), vars.begin() + end);
    for (uint32_t i = 0; i < vars.size(); ++i) pos_[static_cast<size_t>(vars[i])] = i;
    rootKey_.clear();
    rootKey_.push_back(end);
    rootKey_.insert(rootKey_.end(), vars.begin(), vars.begin() + end);
    const uint32_t nbLong = e_.nbLongClauses();
    for (uint32_t cid = 0; cid < nbLong + e_.nbPBs(); ++cid) {
        rootKey_.push_back(cid);
        if (cid >= nbLong) {
            const auto d = static_cast<uint64_t>(e_.pbDegree(cid - nbLong));
            rootKey_.push_back(static_cast<uint32_t>(d));
            rootKey_.push_back(static_cast<uint32_t>(d >> 32));
        }
    }
    root_.begin = 0;
    root_.end = end;
    uf_.assign(vars.size(), 0);
    childOf_.assign(vars.size(), 0);
    cls_.assign(vars.size(), 0);
}

int32_t Components::find(int32_t v) {
    while (uf_[static_cast<size_t>(v)] != v) {
        // Path halving: a visited node is pointed at its grandparent. With 4 under 3 under 2 under
        // 1, find(4) hangs 4 on 2 and goes on from there.
        const int32_t up = uf_[static_cast<size_t>(uf_[static_cast<size_t>(v)])];
        uf_[static_cast<size_t>(v)] = up;
        v = up;
    }
    return v;
}

// Appends the connected parts of the parent's open variables to `out`, or those of the root when
// `parent` is null. Open variables with no open binary neighbour and no unsatisfied longer
// constraint are not appended but counted in the result. Classes are formed by union-find, longer
// constraints first; then the keys are laid out by size and filled.
uint32_t Components::split(const Component* parent, std::vector<Component>& out) {
    const uint32_t nbLong = e_.nbLongClauses();
    const uint32_t* pk = rootKey_.data();
    uint32_t plen = static_cast<uint32_t>(rootKey_.size());
    uint32_t b = root_.begin;
    uint32_t e = root_.end;
    if (parent != nullptr) {
        b = parent->begin;
        e = parent->end;
        pk = key(*parent, parentKey_, plen);
    }
    const uint32_t nv = pk[0];
    const uint32_t* V = pk + 1;
    const uint32_t* C = pk + 1 + nv;
    const uint32_t* Cend = pk + plen;
    if (nv != e - b) fatal("component key does not match its range");
    // A stamp counts as set when it equals epoch_, so raising the epoch clears all stamps at once.
    // When the counter wraps to 0, old stamps could match again; they are wiped and counting
    // restarts at 1.
    if (++epoch_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        std::fill(cstamp_.begin(), cstamp_.end(), 0);
        epoch_ = 1;
    }

    // Classes left in the union-find; once one is left, the binary
    // clauses need not be read any further.
    uint32_t sets = 0;
    for (uint32_t i = 0; i < nv; ++i) {
        const auto v = static_cast<int32_t>(V[i]);
        if (e_.assigned(v)) continue;
        uf_[static_cast<size_t>(v)] = v;
        occLong_[static_cast<size_t>(v)] = 0;
        ++sets;
    }
    auto unite = [&](int32_t a, int32_t c) {
        const int32_t ra = find(a);
        const int32_t rc = find(c);
        if (ra != rc) {
            uf_[static_cast<size_t>(rc)] = ra;
            --sets;
        }
    };
    resList_.clear();
    resRep_.clear();
    for (const uint32_t* p = C; p < Cend;) {
        const uint32_t cid = *p++;
        if (cid >= nbLong) p += 2;
        const Lit* l = nullptr;
        uint32_t size = 0;
        if (cid < nbLong) {
            l = e_.clauseLits(cid);
            size = e_.clauseSize(cid);
            uint32_t m = 0;
            while (m < size && e_.value(l[m]) <= 0) ++m;
            if (m < size) continue;
        } else {
            if (satisfied(cid)) continue;
            l = e_.pbLits(cid - nbLong);
            size = e_.pbSize(cid - nbLong);
        }
        // Once one class is left, uniting would change nothing.
        int32_t first = -1;
        for (uint32_t m = 0; m < size; ++m) {
            const int32_t w = l[m].Var().index();
            if (e_.assigned(w)) continue;
            ++occLong_[static_cast<size_t>(w)];
            if (first < 0) {
                first = w;
            } else if (sets > 1) {
                unite(first, w);
            }
        }
        if (first < 0) fatal("residual constraint without an open variable");
        resList_.push_back(cid);
        // One open variable stands for the constraint: its open variables are all in one class, so
        // this one later leads to the right child.
        resRep_.push_back(first);
    }
    // Each binary clause is read from its smaller variable. In a dense
    // residual graph one class is left after a few variables, and the
    // scan stops there: the variables not reached keep the binary scores
    // of their last scan.
    for (uint32_t i = 0; i < nv && sets > 1; ++i) {
        const auto v = static_cast<int32_t>(V[i]);
        if (e_.assigned(v)) continue;
        const auto u = static_cast<size_t>(v);
        uint32_t open = 0;
        for (uint32_t k = binStart_[u]; k < binStart_[u + 1]; ++k) {
            const int32_t w = binAdj_[k];
            if (e_.assigned(w)) continue;
            ++open;
            if (v < w) unite(v, w);
        }
        occBin_[u] = open;
    }

    // Classes in order of their first variable.
    children_.clear();
    if (sets == 1) {
        children_.emplace_back();
        for (uint32_t i = 0; i < nv; ++i) {
            const auto v = static_cast<int32_t>(V[i]);
            if (e_.assigned(v)) continue;
            cls_[static_cast<size_t>(v)] = 0;
            ++children_[0].nv;
        }
    }
    for (uint32_t i = 0; i < nv && sets > 1; ++i) {
        const auto v = static_cast<int32_t>(V[i]);
        if (e_.assigned(v)) continue;
        const auto r = static_cast<size_t>(find(v));
        if (stamp_[r] != epoch_) {
            stamp_[r] = epoch_;
            childOf_[r] = static_cast<uint32_t>(children_.size());
            children_.emplace_back();
        }
        const uint32_t k = childOf_[r];
        cls_[static_cast<size_t>(v)] = k;
        ++children_[k].nv;
    }
    for (size_t i = 0; i < resList_.size(); ++i) {
        Child& ch = children_[cls_[static_cast<size_t>(resRep_[i])]];
        ++ch.nc;
        ch.words += resList_[i] >= nbLong ? 3 : 1;
    }
    uint32_t isolated = 0;
    perm_.clear();
    for (uint32_t k = 0; k < children_.size(); ++k) {
        // A lone variable without constraints is free to take either value, so it needs no
        // component or key.
        if (children_[k].nv == 1 && children_[k].nc == 0) {
            ++isolated;
        } else {
            perm_.push_back(k);
        }
    }
    std::stable_sort(perm_.begin(), perm_.end(),
                     [&](uint32_t x, uint32_t y) { return children_[x].nv < children_[y].nv; });
    uint32_t total = 0;
    uint32_t p = b;
    for (uint32_t k : perm_) {
        Child& ch = children_[k];
        // Offsets are fixed before anything is written. Two children with 2 and 3 variables and 1
        // and 4 constraint words take key words 0 to 3 and 4 to 11; the second has its variables
        // from 5 and its constraints from 8.
        ch.keyOff = total;
        ch.keyPos = total + 1;
        ch.consPos = total + 1 + ch.nv;
        total += 1 + ch.nv + ch.words;
        ch.varPos = p;
        p += ch.nv;
    }
    keyBuf_.resize(total);
    for (uint32_t k : perm_) keyBuf_[children_[k].keyOff] = children_[k].nv;
    tail_.clear();
    // V is read from a key, not from vars, which is being overwritten here. V and resList_ are
    // ascending, so each child's key comes out sorted without a sort.
    for (uint32_t i = 0; i < nv; ++i) {
        const auto v = static_cast<int32_t>(V[i]);
        if (e_.assigned(v)) {
            tail_.push_back(v);
            continue;
        }
        Child& ch = children_[cls_[static_cast<size_t>(v)]];
        if (ch.nv == 1 && ch.nc == 0) {
            tail_.push_back(v);
            continue;
        }
        keyBuf_[ch.keyPos++] = static_cast<uint32_t>(v);
        pos_[static_cast<size_t>(v)] = ch.varPos;
        vars[ch.varPos++] = v;
    }
    for (size_t i = 0; i < resList_.size(); ++i) {
        const uint32_t cid = resList_[i];
        Child& ch = children_[cls_[static_cast<size_t>(resRep_[i])]];
        keyBuf_[ch.consPos++] = cid;
        if (cid >= nbLong) {
            const auto d = static_cast<uint64_t>(resDegree_[cid - nbLong]);
            keyBuf_[ch.consPos++] = static_cast<uint32_t>(d);
            keyBuf_[ch.consPos++] = static_cast<uint32_t>(d >> 32);
        }
    }
    if (p + tail_.size() != e) fatal("component analysis left its range");
    // Assigned and isolated variables fill the rest of the range, so the parent's range still
    // holds the same variables after the split.
    for (int32_t v : tail_) {
        pos_[static_cast<size_t>(v)] = p;
        vars[p++] = v;
    }
    // The children's keys are stored together or not at all. Without storage keyLen is not set
    // here, and key rebuilds from the occurrence lists.
    const bool store = keys_.size() + total <= keyBudget_;
    const auto base = static_cast<uint32_t>(keys_.size());
    uint32_t begin = b;
    for (uint32_t k : perm_) {
        const Child& ch = children_[k];
        Component c;
        c.begin = begin;
        c.end = begin + ch.nv;
        begin = c.end;
        const uint32_t len = 1 + ch.nv + ch.words;
        c.hash = hashKey(&keyBuf_[ch.keyOff], len);
        if (store) {
            c.keyOff = base + ch.keyOff;
            c.keyLen = len;
        }
        out.push_back(c);
    }
    // V and C may point into keys_, which this append can reallocate, so it comes after the last
    // read of them.
    if (store) keys_.insert(keys_.end(), keyBuf_.begin(), keyBuf_.end());
    return isolated;
}

// Counts the models by intersecting one truth table per constraint and counting the bits left. For
// two variables joined by a clause of both positive literals, the columns are 1010 and 1100 and
// their union 1110, so there are 3 models.
uint64_t Components::countSmall(const Component& c, std::vector<uint32_t>& scratch) {
    // Truth tables of six variables in one word: bit a of a literal's table
    // says whether the literal holds in assignment a.
    static constexpr uint64_t column[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                                           0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
    const uint32_t k = c.size();
    if (k > maxSmall) fatal("component too large to count by truth tables");
    uint32_t len = 0;
    const uint32_t* key = this->key(c, scratch, len);
    for (uint32_t i = 0; i < k; ++i) local_[static_cast<size_t>(key[1 + i])] = i;
    auto table = [&](Lit l) {
        const uint64_t t = column[local_[static_cast<size_t>(l.Var().index())]];
        return l.IsPositive() ? t : ~t;
    };
    // With k variables the low 2^k bits are in use: k = 2 gives 15. Six variables need the full
    // word, and shifting by 64 is undefined, hence the separate case.
    const uint64_t all = k == 6 ? ~uint64_t{0} : (uint64_t{1} << (uint64_t{1} << k)) - 1;
    uint64_t acc = all;
    for (uint32_t i = 0; i < k; ++i) {
        const auto u = static_cast<size_t>(key[1 + i]);
        for (uint32_t j = binStart_[u]; j < binStart_[u + 1]; ++j) {
            if (!e_.assigned(binAdj_[j])) acc &= table(binOther_[j].first) | table(binOther_[j].second);
        }
    }
    const uint32_t nbLong = e_.nbLongClauses();
    for (uint32_t p = 1 + k; p < len;) {
        const uint32_t cid = key[p++];
        if (cid < nbLong) {
            uint64_t t = 0;
            const Lit* l = e_.clauseLits(cid);
            for (uint32_t m = 0; m < e_.clauseSize(cid); ++m) {
                if (e_.value(l[m]) == 0) t |= table(l[m]);
            }
            acc &= t;
            continue;
        }
        // The degree is taken from the key, as resDegree_ holds whatever the last call of
        // satisfied left there.
        const auto degree = static_cast<int64_t>(key[p] | (static_cast<uint64_t>(key[p + 1]) << 32));
        p += 2;
        const uint32_t j = cid - nbLong;
        const Lit* l = e_.pbLits(j);
        const int64_t* w = e_.pbWeights(j);
        // The open literals all lie in the component. The weight they
        // reach in assignment a is that of the literals true when every
        // variable is false, plus what each variable of a gains by turning
        // true; assignment a extends a without its lowest bit by that one
        // variable. Every partial sum lies between minus and plus the
        // weight sum, which fits.
        int64_t gain[maxSmall] = {};
        int64_t sum[uint64_t{1} << maxSmall];
        sum[0] = 0;
        for (uint32_t m = 0; m < e_.pbSize(j); ++m) {
            if (e_.value(l[m]) != 0) continue;
            const uint32_t col = local_[static_cast<size_t>(l[m].Var().index())];
            if (l[m].IsPositive()) {
                gain[col] += w[m];
            } else {
                sum[0] += w[m];
                gain[col] -= w[m];
            }
        }
        // Example: 2x + 3(not y) >= 3, with x in column 0 and y in column 1, gives gains 2 and -3
        // and sum[0] = 3. The sums for a = 0 to 3 are 3, 5, 0, 2, so bits 0 and 1 are set.
        uint64_t t = sum[0] >= degree ? 1 : 0;
        for (uint64_t a = 1; a < (uint64_t{1} << k); ++a) {
            sum[a] = sum[a & (a - 1)] + gain[__builtin_ctzll(a)];
            if (sum[a] >= degree) t |= uint64_t{1} << a;
        }
        acc &= t;
    }
    return static_cast<uint64_t>(__builtin_popcountll(acc & all));
}

// Returns the stored key, or rebuilds it in `scratch`; the pointer lasts until keys_ grows or
// `scratch` changes. A rebuild reads the current assignment, so it equals the key split hashed
// only while the component's constraints stand as they did then.
const uint32_t* Components::key(const Component& c, std::vector<uint32_t>& scratch, uint32_t& len) {
    if (c.keyLen != 0) {
        len = c.keyLen;
        return &keys_[c.keyOff];
    }
    if (++epoch_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        std::fill(cstamp_.begin(), cstamp_.end(), 0);
        epoch_ = 1;
    }
    // Splits further down reorder this range, so it is sorted again to restore the canonical
    // order.
    order_.assign(vars.begin() + c.begin, vars.begin() + c.end);
    std::sort(order_.begin(), order_.end());
    compCons_.clear();
    for (int32_t v : order_) {
        const auto u = static_cast<size_t>(v);
        for (uint32_t k = occStart_[u]; k < occStart_[u + 1]; ++k) {
            const uint32_t cid = occ_[k];
            // A constraint may be reached through several of its variables but must enter the key
            // once.
            if (cstamp_[cid] == epoch_) continue;
            cstamp_[cid] = epoch_;
            if (!satisfied(cid)) compCons_.push_back(cid);
        }
    }
    buildKey(order_.data(), static_cast<uint32_t>(order_.size()), compCons_, scratch);
    len = static_cast<uint32_t>(scratch.size());
    return scratch.data();
}

}  // namespace parvel::count
