// Buffered byte input and line input.
//
// `Input` reads a file (or a text in memory, for tests and fuzz targets, or
// the output of a decompressor) one byte at a time: `get` is inline and
// only refills once per buffer. A file is read through a 4096-byte buffer;
// a `Source` hands over chunks of its own. `LineReader` splits an `Input`
// at line feeds and drops one carriage return before a line feed, as the
// line-based readers need; a line is as long as the file makes it.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace parvel {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading. The error is the operating system's text,
// "open <path>: no such file or directory", which every mode wraps in its
// own message.
Expected<FilePtr> openFile(const std::string& path);

// A stream of bytes delivered in chunks, such as a decompressor's output.
class Source {
public:
    virtual ~Source() = default;
    // The next chunk: valid until the next call, empty only at the end of
    // the stream. An error ends the stream for good.
    virtual Expected<std::span<const unsigned char>> next() = 0;
};

class Input {
public:
    static constexpr int eof = -1;
    static constexpr int failure = -2;
    static constexpr size_t bufferSize = 4096;

    // Reads `file` from its current position; the caller keeps ownership.
    explicit Input(std::FILE* file) : file_(file) {}
    // Reads the bytes of `text`, which must outlive the input.
    explicit Input(std::string_view text)
        : pos_(reinterpret_cast<const unsigned char*>(text.data())), end_(pos_ + text.size()) {}
    // Reads the chunks of `source`, which must outlive the input.
    explicit Input(Source& source) : source_(&source) {}

    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The next byte (0..255), `eof` at the end of input, or `failure` when
    // reading failed (`error()` then says why). Both are sticky.
    int get() {
        if (pos_ < end_) return *pos_++;
        return refill();
    }

    // Appends the bytes up to the next line feed to `line` and consumes
    // that line feed. Returns '\n' when one was found, else `eof` or
    // `failure` (with the bytes before it appended).
    int appendLine(std::string& line);

    const Error& error() const { return error_; }

private:
    // Makes bytes available at pos_; false at the end or on a failure
    // (state_ then says which).
    bool fill();
    int refill() { return fill() ? *pos_++ : state_; }

    std::FILE* file_ = nullptr;
    Source* source_ = nullptr;
    const unsigned char* pos_ = nullptr;
    const unsigned char* end_ = nullptr;
    int state_ = 0;  // 0 while bytes may come, else eof or failure
    Error error_;
    unsigned char buf_[bufferSize];
};

class LineReader {
public:
    explicit LineReader(Input& in) : in_(in) {}

    // Reads the next line into `line` (without its line feed and without
    // one carriage return before it). False at the end of input or on a
    // failure; `failed()` tells the two apart.
    bool next(std::string& line);

    // Set when reading stopped on a read failure.
    bool failed() const { return failed_; }
    const Error& error() const { return error_; }

private:
    Input& in_;
    bool failed_ = false;
    bool done_ = false;
    Error error_;
};

}  // namespace parvel
