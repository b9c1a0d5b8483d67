// The MUS mode: read a clause set, extract a minimal unsatisfiable subset
// and print it as DIMACS text.
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli/modes.h"
#include "explain/check.h"
#include "explain/parser.h"
#include "platform/input_file.h"
#include "platform/oom.h"
#include "platform/quote.h"
#include "platform/text.h"

namespace parvel::cli {

int extractMUS(const std::string& path) {
    // This mode reports an open failure with the operating system's text
    // alone, like its read failures.
    auto file = InputFile::open(path);
    if (!file) {
        std::fprintf(stderr, "could not parse problem: %s\n", file.error().message.c_str());
        return 1;
    }
    setOutOfMemoryContext("could not parse problem");
    auto pb = explain::ParseCNF((*file)->input());
    if (!pb.ok()) {
        file->reset();
        std::fprintf(stderr, "could not parse problem: %s\n", pb.error().message.c_str());
        return 1;
    }
    setOutOfMemoryContext("could not extract subset");
    auto mus = pb->MUS();
    if (!mus.ok()) {
        file->reset();
        std::fprintf(stderr, "could not extract subset: %s\n", mus.error().message.c_str());
        if (explain::abandonedWorkers() > 0) {
            // A solving worker is still searching with nobody to read its
            // certificate: end here rather than run static destructors
            // under it.
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(1);
        }
        return 1;
    }
    const std::string text = mus->CNF();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    file->reset();
    return 0;
}

}  // namespace parvel::cli
