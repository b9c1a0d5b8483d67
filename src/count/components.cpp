#include "count/components.h"

#include <algorithm>
#include <numeric>

#include "platform/error.h"

namespace parvel::count {

Components::Components(const Engine& e, size_t keyBudgetWords) : e_(e), keyBudget_(keyBudgetWords) {
    const auto n = static_cast<size_t>(e.nbVars());
    const uint32_t nbLong = e.nbLongClauses();
    const uint32_t nbCons = nbLong + e.nbPBs();

    std::vector<uint32_t> nb(n + 1, 0);
    for (const auto& [a, b] : e.binaries()) {
        ++nb[static_cast<size_t>(a.Var().index())];
        ++nb[static_cast<size_t>(b.Var().index())];
    }
    binStart_.assign(n + 1, 0);
    for (size_t v = 0; v < n; ++v) binStart_[v + 1] = binStart_[v] + nb[v];
    binAdj_.resize(binStart_[n]);
    std::vector<uint32_t> fill(binStart_.begin(), binStart_.end() - 1);
    for (const auto& [a, b] : e.binaries()) {
        binAdj_[fill[static_cast<size_t>(a.Var().index())]++] = b.Var().index();
        binAdj_[fill[static_cast<size_t>(b.Var().index())]++] = a.Var().index();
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
    for (uint32_t cid = 0; cid < nbCons; ++cid) forLits(cid, [&](Lit l) { ++nb[static_cast<size_t>(l.Var().index())]; });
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
    cres_.assign(nbCons, 0);
    resDegree_.assign(e.nbPBs(), 0);
    occScore_.assign(n, 0);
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

uint32_t Components::split(uint32_t b, uint32_t e, std::vector<Component>& out) {
    if (++epoch_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        std::fill(cstamp_.begin(), cstamp_.end(), 0);
        epoch_ = 1;
    }
    order_.clear();
    cons_.clear();
    found_.clear();
    tail_.clear();
    uint32_t isolated = 0;
    for (uint32_t i = b; i < e; ++i) {
        const int32_t v = vars[i];
        if (e_.assigned(v)) {
            tail_.push_back(v);
            continue;
        }
        if (stamp_[static_cast<size_t>(v)] == epoch_) continue;
        const auto start = static_cast<uint32_t>(order_.size());
        const auto consStart = static_cast<uint32_t>(cons_.size());
        stamp_[static_cast<size_t>(v)] = epoch_;
        occScore_[static_cast<size_t>(v)] = 0;
        order_.push_back(v);
        for (size_t q = start; q < order_.size(); ++q) {
            const auto u = static_cast<size_t>(order_[q]);
            for (uint32_t k = binStart_[u]; k < binStart_[u + 1]; ++k) {
                const int32_t w = binAdj_[k];
                if (e_.assigned(w)) continue;
                ++occScore_[u];
                if (stamp_[static_cast<size_t>(w)] != epoch_) {
                    stamp_[static_cast<size_t>(w)] = epoch_;
                    occScore_[static_cast<size_t>(w)] = 0;
                    order_.push_back(w);
                }
            }
            for (uint32_t k = occStart_[u]; k < occStart_[u + 1]; ++k) {
                const uint32_t cid = occ_[k];
                if (cstamp_[cid] == epoch_) continue;
                cstamp_[cid] = epoch_;
                if (satisfied(cid)) continue;
                cons_.push_back(cid);
                auto add = [&](Lit l) {
                    const int32_t w = l.Var().index();
                    if (e_.assigned(w)) return;
                    if (stamp_[static_cast<size_t>(w)] != epoch_) {
                        stamp_[static_cast<size_t>(w)] = epoch_;
                        occScore_[static_cast<size_t>(w)] = 0;
                        order_.push_back(w);
                    }
                    ++occScore_[static_cast<size_t>(w)];
                };
                if (cid < e_.nbLongClauses()) {
                    const Lit* l = e_.clauseLits(cid);
                    for (uint32_t m = 0; m < e_.clauseSize(cid); ++m) add(l[m]);
                } else {
                    const uint32_t j = cid - e_.nbLongClauses();
                    const Lit* l = e_.pbLits(j);
                    for (uint32_t m = 0; m < e_.pbSize(j); ++m) add(l[m]);
                }
            }
        }
        const auto nv = static_cast<uint32_t>(order_.size()) - start;
        const auto nc = static_cast<uint32_t>(cons_.size()) - consStart;
        if (nv == 1 && nc == 0) {
            ++isolated;
            order_.pop_back();
            tail_.push_back(v);
            continue;
        }
        found_.push_back(Found{start, nv, consStart, nc});
    }

    std::stable_sort(found_.begin(), found_.end(), [](const Found& x, const Found& y) { return x.nv < y.nv; });
    uint32_t p = b;
    for (const Found& f : found_) {
        Component c;
        c.begin = p;
        std::copy(order_.begin() + f.varOff, order_.begin() + f.varOff + f.nv, vars.begin() + p);
        p += f.nv;
        c.end = p;
        std::sort(vars.begin() + c.begin, vars.begin() + c.end);
        for (uint32_t i = c.begin; i < c.end; ++i) pos_[static_cast<size_t>(vars[i])] = i;
        compCons_.assign(cons_.begin() + f.consOff, cons_.begin() + f.consOff + f.nc);
        buildKey(&vars[c.begin], f.nv, compCons_, keyScratch_);
        const auto len = static_cast<uint32_t>(keyScratch_.size());
        c.hash = hashKey(keyScratch_.data(), len);
        if (keys_.size() + len <= keyBudget_) {
            c.keyOff = static_cast<uint32_t>(keys_.size());
            c.keyLen = len;
            keys_.insert(keys_.end(), keyScratch_.begin(), keyScratch_.end());
        }
        out.push_back(c);
    }
    if (p + tail_.size() != e) fatal("component analysis left its range");
    for (int32_t v : tail_) {
        pos_[static_cast<size_t>(v)] = p;
        vars[p++] = v;
    }
    return isolated;
}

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
    order_.assign(vars.begin() + c.begin, vars.begin() + c.end);
    std::sort(order_.begin(), order_.end());
    compCons_.clear();
    for (int32_t v : order_) {
        const auto u = static_cast<size_t>(v);
        for (uint32_t k = occStart_[u]; k < occStart_[u + 1]; ++k) {
            const uint32_t cid = occ_[k];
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
