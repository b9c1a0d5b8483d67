/*
 * Ends the process on a broken contract, flushing stdout first because abort need not do so.
 */
#include "platform/error.h"

#include <cstdlib>

namespace parvel {

void fatal(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace parvel
