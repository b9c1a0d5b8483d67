// Fuzz target for the decompressors against the compression libraries'
// own encoders: the bytes are a plain text that is compressed, in one or
// several streams (gzip members with or without the optional header
// fields, bzip2 streams of any block size, xz streams of any check type
// with stream padding between them), and read back through parvel's
// decompressor fed in pieces of varying size. The text read back must be
// exactly the text compressed, and a copy cut short inside its last
// stream must end in an error. The other compressed-input target can only
// compare the decompressor with itself; this one knows the right answer,
// so it catches output lost, repeated or corrupted at buffer and stream
// boundaries.
//
// Layout of the bytes: byte 0 chooses the format and the encoder's
// settings, byte 1 the number of streams and the piece size, byte 2 how
// often the text is repeated (texts larger than the decompressor's output
// buffer cross its boundaries); the rest is the text.
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/decompress.h"
#include "platform/input.h"
#include "piece_source.h"

namespace {

using namespace parvel;
using fuzzing::PieceSource;

void check(bool ok) {
    if (!ok) std::abort();
}

std::string gzipOf(std::string_view text, unsigned settings) {
    z_stream z{};
    const int level = static_cast<int>(settings % 10);
    const int strategy = (settings / 10) % 2 ? Z_FILTERED : Z_DEFAULT_STRATEGY;
    check(deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, strategy) == Z_OK);
    // The optional header fields: extra data, name, comment, header CRC.
    unsigned char extra[] = {'p', 'v', 2, 0, 'o', 'k'};
    char name[] = "x.cnf";
    char comment[] = "made by the fuzz target";
    gz_header head{};
    head.os = 3;
    if (settings & 16) {
        head.extra = extra;
        head.extra_len = sizeof extra;
    }
    if (settings & 32) head.name = reinterpret_cast<Bytef*>(name);
    if (settings & 64) head.comment = reinterpret_cast<Bytef*>(comment);
    head.hcrc = (settings & 128) != 0;
    check(deflateSetHeader(&z, &head) == Z_OK);
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    check(deflate(&z, Z_FINISH) == Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string bzip2Of(std::string_view text, unsigned settings) {
    std::string out(text.size() + text.size() / 100 + 1024, '\0');
    auto size = static_cast<unsigned int>(out.size());
    const int block = 1 + static_cast<int>(settings % 9);
    check(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                                   static_cast<unsigned int>(text.size()), block, 0, 0) == BZ_OK);
    out.resize(size);
    return out;
}

std::string xzOf(std::string_view text, unsigned settings) {
    static constexpr lzma_check checks[] = {LZMA_CHECK_NONE, LZMA_CHECK_CRC32, LZMA_CHECK_CRC64, LZMA_CHECK_SHA256};
    // Presets 0 to 3 only: the higher ones need tens of MiB to encode.
    const uint32_t preset = (settings % 4) | ((settings & 4) ? LZMA_PRESET_EXTREME : 0);
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    size_t size = 0;
    check(lzma_easy_buffer_encode(preset, checks[(settings / 8) % 4], nullptr,
                                  reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                  reinterpret_cast<uint8_t*>(out.data()), &size, out.size()) == LZMA_OK);
    out.resize(size);
    return out;
}

// Everything the decompressor gives for `bytes`, or nothing when it ends
// in an error.
bool decompress(Compression c, std::string_view bytes, size_t piece, std::string& text) {
    PieceSource raw(bytes, piece);
    auto decoder = newDecompressor(c, raw, uint64_t{64} << 20);
    text.clear();
    for (;;) {
        auto chunk = decoder->next();
        if (!chunk) return false;
        if (chunk->empty()) return true;
        text.append(reinterpret_cast<const char*>(chunk->data()), chunk->size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const unsigned settings = data[0];
    const Compression format = settings % 3 == 0 ? Compression::gzip
                               : settings % 3 == 1 ? Compression::bzip2
                                                   : Compression::xz;
    const unsigned encoder = settings / 3;
    const size_t nbStreams = 1 + data[1] % 4;
    const size_t piece = 1 + (data[1] / 4) * 37 % 4099;
    const size_t repeat = data[2] < 200 ? 1 : 1 + (data[2] - 200) * 9;
    const std::string_view unit(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::string text;
    for (size_t i = 0; i < repeat; ++i) text.append(unit);

    // Streams of nearly equal shares of the text; the last stream's place
    // in the compressed bytes is kept for the cut below.
    std::string packed;
    size_t lastStart = 0;
    size_t from = 0;
    for (size_t s = 0; s < nbStreams; ++s) {
        const size_t to = s + 1 == nbStreams ? text.size() : text.size() * (s + 1) / nbStreams;
        const std::string_view share = std::string_view(text).substr(from, to - from);
        from = to;
        lastStart = packed.size();
        switch (format) {
            case Compression::gzip: packed += gzipOf(share, encoder); break;
            case Compression::bzip2: packed += bzip2Of(share, encoder); break;
            default:
                packed += xzOf(share, encoder);
                // Stream padding, whole groups of four zero bytes, which
                // may follow any xz stream.
                if (s + 1 < nbStreams && (encoder & 32)) packed.append(4 * (1 + data[1] % 3), '\0');
                break;
        }
    }
    const size_t lastEnd = packed.size();

    std::string got;
    check(decompress(format, packed, piece, got));
    check(got == text);

    // Cut inside the last stream: the text must never look complete.
    if (lastEnd - lastStart > 1) {
        const size_t cut = lastStart + 1 + (size * 7919) % (lastEnd - lastStart - 1);
        check(!decompress(format, std::string_view(packed).substr(0, cut), piece, got));
    }
    return 0;
}
