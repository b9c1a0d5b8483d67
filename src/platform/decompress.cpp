/*
 * Turns compressed bytes into plain ones on demand: each call of a decoder's next() fills one
 * output buffer and returns a view of it, which the following call overwrites. Inside the loop,
 * pull() fetches a compressed chunk once the last one is used up, the library decodes from it, and
 * its new position is copied back to at_ and avail_. A chunk shorter than the buffer comes only at
 * a clean end, and an empty one means the end. On an error, the bytes decoded during that call are
 * not handed out. The file name functions choose which decoder applies.
 */
#include "platform/decompress.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <new>
#include <string>

#include "platform/text.h"

namespace parvel {
namespace {

// The length test comes first because the subtraction would wrap for a short path: "gz" against
// ".gz" would ask for position 2 - 3.
bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Must stay above zero: with no output room the loops in next() would not run, and the empty
// result would read as the end of input.
constexpr size_t outSize = size_t{1} << 17;

// What every decompressor shares: the compressed bytes still to be fed
// (`avail` from `at`), whether the compressed stream has ended, and the
// output buffer.
class Decompressor : public Source {
protected:
    explicit Decompressor(Source& in) : in_(in), out_(outSize) {}

    // Makes compressed bytes available when none are left and the input
    // has not ended.
    Expected<void> pull() {
        // The old chunk must be used up before the source is asked again, since at_ points into
        // memory the source may reuse, as FileSource does. Once the end was seen, the source is
        // not asked again.
        if (avail_ > 0 || inputEnded_) return {};
        auto chunk = in_.next();
        if (!chunk) return chunk.error();
        if (chunk->empty()) {
            inputEnded_ = true;
        } else {
            at_ = chunk->data();
            avail_ = chunk->size();
        }
        return {};
    }
    // avail_ == 0 alone may only mean that the next chunk has not been fetched; the end is known
    // after a pull() has met an empty chunk.
    bool exhausted() const { return avail_ == 0 && inputEnded_; }

    Source& in_;
    const unsigned char* at_ = nullptr;
    size_t avail_ = 0;
    bool inputEnded_ = false;
    // Set by the subclasses at a clean end; from then on next() returns empty chunks without
    // touching the library.
    bool finished_ = false;
    std::vector<unsigned char> out_;
};

// The libraries count in unsigned int; chunks are fed in slices that fit.
unsigned int slice(size_t n) { return n > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(n); }

class GzipSource final : public Decompressor {
public:
    explicit GzipSource(Source& in) : Decompressor(in) {
        // 16 + 15: a gzip wrapper around a deflate stream with a full window.
        if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    ~GzipSource() override { inflateEnd(&z_); }

    Expected<std::span<const unsigned char>> next() override {
        if (finished_) return std::span<const unsigned char>();
        z_.next_out = out_.data();
        z_.avail_out = slice(out_.size());
        while (z_.avail_out > 0) {
            if (auto p = pull(); !p) return p.error();
            // Whether a finished member was the last is known only after pull() has looked for
            // more bytes. If the member's end also fills the buffer, the flag stays set and the
            // next call decides.
            if (memberDone_) {
                if (exhausted()) {
                    finished_ = true;
                    break;
                }
                // The reset keeps the allocated state and the gzip setting, and leaves next_out
                // and avail_out alone, so output continues in the same buffer.
                inflateReset(&z_);  // another member follows
                memberDone_ = false;
            }
            z_.next_in = const_cast<unsigned char*>(at_);
            z_.avail_in = slice(avail_);
            const unsigned int given = z_.avail_in;
            const int rc = inflate(&z_, Z_NO_FLUSH);
            at_ = z_.next_in;
            // Subtracts what was consumed instead of copying z_.avail_in, because the slice may be
            // smaller than avail_. With 1000 bytes given and 400 left over, 600 are taken off.
            avail_ -= given - z_.avail_in;
            if (rc == Z_STREAM_END) {
                memberDone_ = true;
            } else if (rc == Z_BUF_ERROR) {
                // No progress: the stream wants bytes there are not.
                if (exhausted()) return Error("truncated gzip data: unexpected end of file");
                // The loop condition guarantees output room, so a standstill with input left
                // cannot be cured by feeding more.
                if (avail_ > 0) return Error("corrupt gzip data");
            } else if (rc == Z_MEM_ERROR) {
                throw std::bad_alloc();
            } else if (rc != Z_OK) {
                // zlib can leave msg null, and building a string from null is undefined.
                return Error(std::string("corrupt gzip data: ") + (z_.msg ? z_.msg : "invalid stream"));
            }
        }
        return std::span<const unsigned char>(out_.data(), out_.size() - z_.avail_out);
    }

private:
    z_stream z_{};
    bool memberDone_ = false;
};

// Needs no flag for a finished stream, unlike the other two: liblzma itself moves on to the next
// one and reports the end once for the whole input.
class XzSource final : public Decompressor {
public:
    XzSource(Source& in, uint64_t memLimit) : Decompressor(in) {
        // Concatenated streams and stream padding, as the xz tool reads them.
        if (lzma_stream_decoder(&z_, memLimit, LZMA_CONCATENATED) != LZMA_OK) throw std::bad_alloc();
    }
    ~XzSource() override { lzma_end(&z_); }

    Expected<std::span<const unsigned char>> next() override {
        if (finished_) return std::span<const unsigned char>();
        z_.next_out = out_.data();
        z_.avail_out = out_.size();
        while (z_.avail_out > 0) {
            if (auto p = pull(); !p) return p.error();
            z_.next_in = at_;
            z_.avail_in = avail_;
            // With LZMA_CONCATENATED the decoder reports the end only after LZMA_FINISH, as
            // another stream might follow. Once exhausted() is true it stays true, so the action
            // never falls back to LZMA_RUN.
            const lzma_ret rc = lzma_code(&z_, exhausted() ? LZMA_FINISH : LZMA_RUN);
            at_ = z_.next_in;
            avail_ = z_.avail_in;
            // This cannot spin on truncated input: repeated calls without progress make liblzma
            // return LZMA_BUF_ERROR.
            if (rc == LZMA_OK) continue;
            if (rc == LZMA_STREAM_END) {
                finished_ = true;
                break;
            }
            switch (rc) {
                case LZMA_MEM_ERROR: throw std::bad_alloc();
                case LZMA_BUF_ERROR: return Error("truncated xz data: unexpected end of file");
                case LZMA_FORMAT_ERROR: return Error("corrupt xz data: not in the xz format");
                case LZMA_OPTIONS_ERROR: return Error("corrupt xz data: unsupported options");
                case LZMA_MEMLIMIT_ERROR:
                    // lzma_memusage counts bytes, and the shift rounds down to MiB: 70000000 is
                    // shown as 66.
                    return Error("xz data needs " + std::to_string(lzma_memusage(&z_) >> 20) +
                                 " MiB to decompress, more than allowed");
                default: return Error("corrupt xz data");
            }
        }
        return std::span<const unsigned char>(out_.data(), out_.size() - z_.avail_out);
    }

private:
    lzma_stream z_ = LZMA_STREAM_INIT;
};

class Bzip2Source final : public Decompressor {
public:
    explicit Bzip2Source(Source& in) : Decompressor(in) { init(); }
    ~Bzip2Source() override { BZ2_bzDecompressEnd(&z_); }

    Expected<std::span<const unsigned char>> next() override {
        if (finished_) return std::span<const unsigned char>();
        z_.next_out = reinterpret_cast<char*>(out_.data());
        z_.avail_out = slice(out_.size());
        while (z_.avail_out > 0) {
            if (auto p = pull(); !p) return p.error();
            if (streamDone_) {
                if (exhausted()) {
                    finished_ = true;
                    break;
                }
                // Another stream follows (as parallel compressors write
                // them). A new decoder state starts with no output room:
                // the rest of this buffer is handed over to it, or the
                // buffer would be returned whole, stale bytes and all.
                char* const out = z_.next_out;
                const unsigned int room = z_.avail_out;
                // The old state is freed before init() zeroes z_, which would otherwise lose the
                // pointer to it.
                BZ2_bzDecompressEnd(&z_);
                init();
                z_.next_out = out;
                z_.avail_out = room;
                streamDone_ = false;
            }
            z_.next_in = const_cast<char*>(reinterpret_cast<const char*>(at_));
            z_.avail_in = slice(avail_);
            const unsigned int given = z_.avail_in;
            const unsigned int room = z_.avail_out;
            const int rc = BZ2_bzDecompress(&z_);
            at_ += given - z_.avail_in;
            avail_ -= given - z_.avail_in;
            if (rc == BZ_STREAM_END) {
                streamDone_ = true;
            } else if (rc == BZ_OK) {
                // libbz2 returns BZ_OK even when it makes no progress, so truncation shows as
                // ended input and unchanged room. If room fell from 500 to 200, decoded data was
                // still pending and the loop goes on.
                if (exhausted() && z_.avail_out == room) return Error("truncated bzip2 data: unexpected end of file");
            } else if (rc == BZ_MEM_ERROR) {
                throw std::bad_alloc();
            } else if (rc == BZ_DATA_ERROR_MAGIC) {
                // Also reached by stray bytes after a complete stream, since the fresh decoder
                // expects a signature there.
                return Error("corrupt bzip2 data: not in the bzip2 format");
            } else {
                return Error("corrupt bzip2 data");
            }
        }
        return std::span<const unsigned char>(out_.data(), out_.size() - z_.avail_out);
    }

private:
    void init() {
        // Null allocator fields select the library's own malloc and free. If the initialisation
        // below fails, the null state leaves the destructor nothing to free.
        z_ = bz_stream{};
        if (BZ2_bzDecompressInit(&z_, 0, 0) != BZ_OK) throw std::bad_alloc();
    }

    bz_stream z_{};
    bool streamDone_ = false;
};

}  // namespace

Compression compressionOf(std::string_view path) {
    if (endsWith(path, ".gz")) return Compression::gzip;
    if (endsWith(path, ".xz")) return Compression::xz;
    if (endsWith(path, ".bz2")) return Compression::bzip2;
    return Compression::none;
}

// The result is a view into the caller's characters, not a copy. The matched suffix guarantees the
// length: "x.cnf.gz" has 8 characters and keeps 5, while a bare ".gz" leaves an empty name.
std::string_view withoutCompression(std::string_view path) {
    switch (compressionOf(path)) {
        case Compression::gzip:
        case Compression::xz: return path.substr(0, path.size() - 3);
        case Compression::bzip2: return path.substr(0, path.size() - 4);
        case Compression::none: break;
    }
    return path;
}

Expected<std::span<const unsigned char>> FileSource::next() {
    const size_t n = std::fread(buf_.data(), 1, buf_.size(), file_);
    // Bytes read before a failure are handed out first; the stream's error flag stays set, so a
    // later call that reads nothing reports it.
    if (n == 0 && std::ferror(file_)) return Error("read error: " + osErrorText(errno));
    return std::span<const unsigned char>(buf_.data(), n);
}

// An empty text yields an empty chunk at once, which already means the end.
Expected<std::span<const unsigned char>> MemorySource::next() {
    if (given_) return std::span<const unsigned char>();
    given_ = true;
    return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text_.data()), text_.size());
}

std::unique_ptr<Source> newDecompressor(Compression c, Source& compressed, uint64_t memLimit) {
    switch (c) {
        case Compression::gzip: return std::make_unique<GzipSource>(compressed);
        case Compression::xz: return std::make_unique<XzSource>(compressed, memLimit);
        case Compression::bzip2: return std::make_unique<Bzip2Source>(compressed);
        case Compression::none: break;
    }
    // Reached for Compression::none, so callers must read uncompressed input directly from its
    // source.
    fatal("no decompressor for uncompressed input");
}

}  // namespace parvel
