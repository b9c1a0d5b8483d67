// Fuzz target for compressed input: the bytes are a gzip, xz or bzip2 stream
// (told apart by their magic bytes; anything else is taken for gzip) that the
// DIMACS, OPB, WCNF and clause-set readers read through the decompressor, as
// parvel reads a compressed file. Any bytes give a problem or an error, never
// a crash, a hang or undefined behaviour, and:
//  - when the stream does not decompress whole, every reader fails: a
//    problem is never built from what came before the damage;
//  - when it does, each reader gives exactly what it gives on the
//    decompressed text read from memory, so the chunks the decompressor
//    hands over (the compressed bytes are fed in small pieces of varying
//    size) change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "explain/parser.h"
#include "formats/dimacs.h"
#include "formats/opb.h"
#include "formats/wcnf.h"
#include "platform/decompress.h"
#include "platform/input.h"
#include "piece_source.h"

namespace {

using namespace parvel;
using fuzzing::PieceSource;

void check(bool ok) {
    if (!ok) std::abort();
}

// Decompressed text beyond this is cut off with an error, so that a small
// stream that inflates to gigabytes costs a bounded run.
constexpr size_t maxText = size_t{1} << 22;
// xz streams may ask for a dictionary of up to 1.5 GiB; refuse more than this.
constexpr uint64_t xzMemLimit = uint64_t{64} << 20;
// As in the DIMACS fuzz target: a header may declare many variables, but a
// literal naming one costs the solver's state up to it.
constexpr int64_t fuzzVarLimit = 20000;
constexpr uint64_t largestOpbVar = 100000;

// A source that fails once more than `maxText` bytes came through.
class CappedSource final : public Source {
public:
    explicit CappedSource(Source& in) : in_(in) {}
    Expected<std::span<const unsigned char>> next() override {
        auto chunk = in_.next();
        if (chunk) {
            seen_ += chunk->size();
            if (seen_ > maxText) return Error("decompressed text too large for fuzzing");
        }
        return chunk;
    }

private:
    Source& in_;
    size_t seen_ = 0;
};

Compression compressionOfBytes(std::string_view b) {
    if (b.substr(0, 6) == std::string_view("\xFD"
                                           "7zXZ\0",
                                           6))
        return Compression::xz;
    if (b.substr(0, 3) == "BZh") return Compression::bzip2;
    return Compression::gzip;
}

struct Stream {
    Stream(std::string_view bytes, size_t piece)
        : raw(bytes, piece),
          decoder(newDecompressor(compressionOfBytes(bytes), raw, xzMemLimit)),
          capped(*decoder),
          in(capped) {}
    PieceSource raw;
    std::unique_ptr<Source> decoder;
    CappedSource capped;
    Input in;
};

bool namesHugeVariable(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != 'x') continue;
        uint64_t v = 0;
        for (size_t j = i + 1; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j) {
            v = v * 10 + static_cast<uint64_t>(s[j] - '0');
            if (v > largestOpbVar) return true;
        }
    }
    return false;
}

// What a reader's outcome is compared by: the error message, or a summary.
template <class R, class F>
std::string outcome(R&& r, F summary) {
    if (!r.ok()) return "error: " + r.error().message;
    return summary(*r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t piece = 1 + size % 61;

    // The whole text, or the reason it cannot be had.
    std::string text;
    bool whole = true;
    {
        Stream s(bytes, piece);
        for (int c = s.in.get(); c >= 0; c = s.in.get()) text.push_back(static_cast<char>(c));
        whole = s.in.error().message.empty();
    }

    auto cnfSummary = [](solver::Problem& pb) {
        return std::to_string(pb.NbVars) + " " + std::to_string(pb.NbDeclared) + " " +
               std::to_string(pb.Clauses.size()) + " " + std::to_string(pb.Units.size()) + " " +
               solver::String(pb.status);
    };
    auto opbSummary = [](solver::Problem& pb) {
        return std::to_string(pb.NbVars) + " " + std::to_string(pb.Clauses.size()) + " " +
               std::to_string(pb.Units.size()) + " " + solver::String(pb.status) + " " +
               std::to_string(pb.minLits ? pb.minLits->size() : 0);
    };
    auto wcnfSummary = [](maxsat::WCNF& w) {
        return std::to_string(w.clauses.size()) + " " + std::to_string(w.soft.size()) + " " +
               std::to_string(w.headerVars) + " " + std::to_string(w.maxVar);
    };
    auto musSummary = [](explain::Problem& pb) {
        return std::to_string(pb.NbVars) + " " + std::to_string(pb.Clauses.size()) + " " + pb.CNF();
    };

    auto compare = [&](auto read, auto summary) {
        Stream s(bytes, piece);
        const std::string streamed = outcome(read(s.in), summary);
        if (!whole) {
            check(streamed.rfind("error: ", 0) == 0);
            return;
        }
        Input plain(text);
        check(streamed == outcome(read(plain), summary));
    };
    compare([](Input& in) { return solver::ParseCNF(in, fuzzVarLimit); }, cnfSummary);
    compare([](Input& in) { return maxsat::readWCNFClauses(in); }, wcnfSummary);
    compare([](Input& in) { return explain::ParseCNF(in); }, musSummary);
    if (!namesHugeVariable(text)) compare([](Input& in) { return solver::ParseOPB(in); }, opbSummary);
    return 0;
}
