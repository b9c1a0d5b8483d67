// Reading compressed files: gzip (zlib), xz (liblzma) and bzip2 (libbz2).
//
// A decompressor is a `Source` over another source of compressed bytes,
// inflating one chunk at a time, so a file of any size is read in the
// memory of a few buffers. A stream that is corrupt or ends early is an
// error, never an early end of input: a reader must not solve a problem
// cut short as if it were whole. Concatenated streams (as `cat a.gz b.gz`
// makes) read as one; bytes after the last stream that do not start
// another are corrupt data.
//
// The libraries' own allocations failing is reported as std::bad_alloc,
// so that it ends in the process's out-of-memory report like any other.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/input.h"

namespace parvel {

enum class Compression { none, gzip, xz, bzip2 };

// The compression a file name's last extension names (".gz", ".xz",
// ".bz2", exact and case-sensitive), and the name without that extension,
// whose own extension then tells the format ("x.cnf.gz" reads as "x.cnf").
Compression compressionOf(std::string_view path);
std::string_view withoutCompression(std::string_view path);

// The bytes of a file in chunks of 64 KiB; the caller keeps the file.
class FileSource final : public Source {
public:
    explicit FileSource(std::FILE* file) : file_(file), buf_(size_t{1} << 16) {}
    Expected<std::span<const unsigned char>> next() override;

private:
    std::FILE* file_;
    std::vector<unsigned char> buf_;
};

// The bytes of a text in memory as one chunk (tests and fuzz targets).
class MemorySource final : public Source {
public:
    explicit MemorySource(std::string_view text) : text_(text) {}
    Expected<std::span<const unsigned char>> next() override;

private:
    std::string_view text_;
    bool given_ = false;
};

// A decompressor for `c` (not `none`) reading from `compressed`, which
// must outlive it. `memLimit` bounds what an xz stream may ask for its
// dictionary (beyond it the stream is refused with an error); gzip and
// bzip2 need a few hundred KiB at most.
std::unique_ptr<Source> newDecompressor(Compression c, Source& compressed, uint64_t memLimit = UINT64_MAX);

}  // namespace parvel
