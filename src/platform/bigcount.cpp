/*
 * Implements unbounded unsigned arithmetic on 64-bit limbs, lowest first, and a product
 * accumulator on top of it. A number has no zero limb at its top and zero is the empty vector,
 * which comparison and saturation rely on, so each operation has to leave it that way. The
 * accumulator keeps powers of two, a one-word product and a stack of wide parts separately, and
 * multiplies them together only when the value is asked for.
 */
#include "platform/bigcount.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/bigcount_ops.h"

namespace parvel {

// Adds v * 2^(64 * at), with v itself becoming the carry after the first limb. Adding 1 to the
// single limb 2^64 - 1 leaves 0 there and appends a limb 1. Returning early on 0 keeps the resize
// from leaving zero limbs on top.
void BigCount::addAt(size_t at, uint64_t v) {
    if (v == 0) return;
    if (limbs_.size() <= at) limbs_.resize(at + 1, 0);
    for (size_t i = at; v != 0; ++i) {
        if (i == limbs_.size()) limbs_.push_back(0);
        const uint64_t before = limbs_[i];
        limbs_[i] = before + v;
        v = limbs_[i] < before ? 1 : 0;
    }
}

// For k = 70 this adds 64 to limb 1.
void BigCount::addPow2(uint64_t k) { addAt(static_cast<size_t>(k / 64), uint64_t{1} << (k % 64)); }

void BigCount::add(uint64_t v) { addAt(0, v); }

void BigCount::add(const BigCount& other) {
    if (&other == this) {
        mulPow2(1);
        return;
    }
    // Limb by limb with one carry.
    const std::vector<uint64_t>& src = other.limbs_;
    if (limbs_.size() < src.size()) limbs_.resize(src.size(), 0);
    uint64_t carry = 0;
    size_t i = 0;
    for (; i < src.size(); ++i) {
        const uint64_t a = limbs_[i];
        const uint64_t s = a + src[i];
        const uint64_t c1 = s < a ? 1 : 0;
        limbs_[i] = s + carry;
        const uint64_t c2 = limbs_[i] < s ? 1 : 0;
        // At most one of the two is set: if a + src[i] wraps, s is at most 2^64 - 2, and adding
        // the carry cannot wrap it again.
        carry = c1 | c2;
    }
    if (carry) addAt(i, 1);
}

void BigCount::setLimbs(const uint64_t* limbs, size_t n) {
    limbs_.assign(limbs, limbs + n);
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

void BigCount::mulPow2(uint64_t k) {
    if (limbs_.empty() || k == 0) return;
    const auto whole = static_cast<size_t>(k / 64);
    const unsigned bits = static_cast<unsigned>(k % 64);
    // Whole multiples of 64 must skip this block, since shifting a limb right by 64 is undefined.
    if (bits != 0) {
        uint64_t carry = 0;
        for (uint64_t& l : limbs_) {
            const uint64_t next = l >> (64 - bits);
            l = (l << bits) | carry;
            carry = next;
        }
        if (carry) limbs_.push_back(carry);
    }
    if (whole != 0) limbs_.insert(limbs_.begin(), whole, 0);
}

void BigCount::mul(uint64_t v) {
    if (v == 0) {
        limbs_.clear();
        return;
    }
    uint64_t carry = 0;
    for (uint64_t& l : limbs_) {
        // This cannot overflow: the largest product plus the largest carry is (2^64 - 1) * 2^64,
        // below 2^128.
        const unsigned __int128 p = static_cast<unsigned __int128>(l) * v + carry;
        l = static_cast<uint64_t>(p);
        carry = static_cast<uint64_t>(p >> 64);
    }
    if (carry) limbs_.push_back(carry);
}

void BigCount::mul(const BigCount& other) {
    if (limbs_.empty()) return;
    if (other.limbs_.empty()) {
        limbs_.clear();
        return;
    }
    if (other.limbs_.size() == 1) {
        mul(other.limbs_[0]);
        return;
    }
    if (limbs_.size() == 1) {
        const uint64_t v = limbs_[0];
        limbs_ = other.limbs_;
        mul(v);
        return;
    }
    // `other` may be *this.
    const std::vector<uint64_t> a = limbs_;
    const std::vector<uint64_t>& b = &other == this ? a : other.limbs_;
    limbs_ = bigcount::multiply(a, b);
}

bool operator<(const BigCount& a, const BigCount& b) {
    // With no zero limbs on top, the longer number is the larger one.
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size();
    for (size_t i = a.limbs_.size(); i-- > 0;) {
        if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i];
    }
    return false;
}

int64_t BigCount::saturatedInt64() const {
    constexpr auto max = std::numeric_limits<int64_t>::max();
    if (limbs_.empty()) return 0;
    // 2^63 is the first value that is clamped.
    if (limbs_.size() > 1 || limbs_[0] > static_cast<uint64_t>(max)) return max;
    return static_cast<int64_t>(limbs_[0]);
}

// Multiplying by 12 adds 2 to pow2_ and multiplies small_ by 3. Zero is absorbing and is handled
// first, because counting the trailing zeros of 0 is undefined.
void BigProduct::mul(uint64_t v) {
    if (zero_) return;
    if (v == 0) {
        zero_ = true;
        small_ = 1;
        pow2_ = 0;
        parts_.clear();
        return;
    }
    const int tz = __builtin_ctzll(v);
    pow2_ += static_cast<uint64_t>(tz);
    v >>= tz;
    uint64_t p;
    // The result goes to p because on overflow the builtin stores the wrapped value, and small_
    // must still hold the old product to be pushed.
    if (!__builtin_mul_overflow(small_, v, &p)) {
        small_ = p;
        return;
    }
    push(BigCount(small_));
    small_ = v;
}

void BigProduct::mul(const BigCount& v) {
    if (v.limbCount() <= 1) {
        mul(v.isZero() ? 0 : v.limbData()[0]);
        return;
    }
    if (zero_) return;
    push(v);
}

// Merges v with the parts at the back until the one before it is more than twice as long, so
// lengths more than halve from front to back. A one-limb v stays apart after a five-limb part but
// is merged into a two-limb one. This keeps the stack short and avoids multiplying a long number
// by many short ones.
void BigProduct::push(BigCount v) {
    while (!parts_.empty() && parts_.back().limbCount() <= 2 * v.limbCount()) {
        v.mul(parts_.back());
        parts_.pop_back();
    }
    parts_.push_back(std::move(v));
}

BigCount BigProduct::value() const {
    if (zero_) return BigCount();
    // Smallest first, so that each product is at most as long as the next factor.
    BigCount r(small_);
    for (size_t i = parts_.size(); i-- > 0;) r.mul(parts_[i]);
    // Shifting last keeps the zero limbs of a large power of two out of the multiplications.
    r.mulPow2(pow2_);
    return r;
}

// Unlike value, this leaves the accumulator as a new one, ready for another product.
BigCount BigProduct::take() {
    BigCount r = value();
    *this = BigProduct();
    return r;
}

std::string BigCount::String() const {
    return bigcount::decimalText(bigcount::toDecimal(limbs_.data(), limbs_.size()));
}

}  // namespace parvel
