/*
 * Opens a file and chains the stages that read it, choosing by name whether a decompressor sits in
 * between.
 */
#include "platform/input_file.h"

namespace parvel {

Expected<std::unique_ptr<InputFile>> InputFile::open(const std::string& path) {
    auto file = openFile(path);
    if (!file) return file.error();
    std::unique_ptr<InputFile> f(new InputFile());
    f->file_ = std::move(*file);
    const Compression c = compressionOf(path);
    if (c == Compression::none) {
        f->in_ = std::make_unique<Input>(f->file_.get());
    } else {
        // Each stage borrows the one before it, so the members are declared in this order and
        // destroyed in reverse.
        f->raw_ = std::make_unique<FileSource>(f->file_.get());
        f->decoder_ = newDecompressor(c, *f->raw_);
        f->in_ = std::make_unique<Input>(*f->decoder_);
    }
    return f;
}

}  // namespace parvel
