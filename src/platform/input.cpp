#include "platform/input.h"

#include <cerrno>

#include "platform/text.h"

namespace parvel {

Expected<FilePtr> openFile(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return Error("open " + path + ": " + osErrorText(errno));
    return file;
}

int Input::refill() {
    if (state_ != 0 || file_ == nullptr) {
        if (state_ == 0) state_ = eof;
        return state_;
    }
    const size_t n = std::fread(buf_, 1, bufferSize, file_);
    if (n == 0) {
        if (std::ferror(file_)) {
            state_ = failure;
            error_ = Error("read error: " + osErrorText(errno));
        } else {
            state_ = eof;
        }
        return state_;
    }
    pos_ = buf_;
    end_ = buf_ + n;
    return *pos_++;
}

bool LineReader::next(std::string& line) {
    line.clear();
    if (done_) return false;
    bool any = false;
    for (;;) {
        const int c = in_.get();
        if (c == Input::failure) {
            failed_ = true;
            done_ = true;
            error_ = in_.error();
            return false;
        }
        if (c == Input::eof) {
            done_ = true;
            if (!any) return false;
            break;
        }
        any = true;
        if (c == '\n') break;
        if (line.size() == maxLine) {
            failed_ = true;
            done_ = true;
            error_ = Error("line too long (more than 65535 bytes)");
            line.clear();
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace parvel
