/*
 * Presents a file, a chunked source or a text in memory as one window of unread bytes, pos_ to
 * end_, which is refilled only once used up. Line reading scans that window and joins the pieces
 * of a line that spans several. The first end or failure stays in state_, so nothing is read after
 * it.
 */
#include "platform/input.h"

#include <cerrno>
#include <cstring>

#include "platform/text.h"

namespace parvel {

Expected<FilePtr> openFile(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return Error("open " + path + ": " + osErrorText(errno));
    return file;
}

bool Input::fill() {
    if (state_ != 0) return false;
    if (source_ != nullptr) {
        auto chunk = source_->next();
        if (!chunk) {
            state_ = failure;
            error_ = chunk.error();
            return false;
        }
        // An empty chunk must not count as success: refill would then read a byte from an empty
        // window.
        if (chunk->empty()) {
            state_ = eof;
            return false;
        }
        pos_ = chunk->data();
        end_ = pos_ + chunk->size();
        return true;
    }
    // A text in memory has no file behind it; its constructor already made the whole text the
    // window.
    if (file_ == nullptr) {
        state_ = eof;
        return false;
    }
    const size_t n = std::fread(buf_, 1, bufferSize, file_);
    if (n == 0) {
        if (std::ferror(file_)) {
            state_ = failure;
            error_ = Error("read error: " + osErrorText(errno));
        } else {
            state_ = eof;
        }
        return false;
    }
    pos_ = buf_;
    end_ = buf_ + n;
    return true;
}

int Input::appendLine(std::string& line) {
    for (;;) {
        if (pos_ == end_ && !fill()) return state_;
        const auto n = static_cast<size_t>(end_ - pos_);
        const void* lf = std::memchr(pos_, '\n', n);
        if (lf != nullptr) {
            const auto* stop = static_cast<const unsigned char*>(lf);
            line.append(reinterpret_cast<const char*>(pos_), static_cast<size_t>(stop - pos_));
            pos_ = stop + 1;
            return '\n';
        }
        line.append(reinterpret_cast<const char*>(pos_), n);
        pos_ = end_;
    }
}

bool LineReader::next(std::string& line) {
    line.clear();
    if (done_) return false;
    const int got = in_.appendLine(line);
    if (got == Input::failure) {
        failed_ = true;
        done_ = true;
        error_ = in_.error();
        line.clear();
        return false;
    }
    if (got == Input::eof) {
        done_ = true;
        // An unterminated last line still counts: "a\nb" gives "a" and "b", while "a\n" gives only
        // "a".
        if (line.empty()) return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace parvel
