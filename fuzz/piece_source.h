// The compressed-input targets feed the decompressor its bytes in pieces
// of a chosen size, as a file arrives in reads of whatever length, so
// that output lost or repeated at a piece boundary shows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/input.h"

namespace parvel::fuzzing {

// The bytes in pieces of `piece` bytes (the last one shorter).
class PieceSource final : public Source {
public:
    PieceSource(std::string_view bytes, size_t piece) : bytes_(bytes), piece_(piece) {}
    Expected<std::span<const unsigned char>> next() override {
        const size_t n = std::min(piece_, bytes_.size() - pos_);
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data()) + pos_;
        pos_ += n;
        return std::span<const unsigned char>(p, n);
    }

private:
    std::string_view bytes_;
    size_t piece_;
    size_t pos_ = 0;
};

}  // namespace parvel::fuzzing
