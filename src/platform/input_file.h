// A problem file opened for reading by its name.
//
// A name ending in ".gz", ".xz" or ".bz2" is read through the matching
// decompressor, chunk by chunk; any other name is read as it is. Every mode
// opens its file here, so compressed input reads the same everywhere.
#pragma once

#include <memory>
#include <string>

#include "platform/decompress.h"
#include "platform/error.h"
#include "platform/input.h"

namespace parvel {

class InputFile {
public:
    // Opens `path`; the error is the operating system's text, as for
    // `openFile`.
    static Expected<std::unique_ptr<InputFile>> open(const std::string& path);

    // The bytes of the file, decompressed when its name says so.
    Input& input() { return *in_; }

    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

private:
    InputFile() = default;

    FilePtr file_;
    std::unique_ptr<FileSource> raw_;
    std::unique_ptr<Source> decoder_;
    std::unique_ptr<Input> in_;
};

}  // namespace parvel
