// The parvel command.
#include "cli/frontend.h"
#include "platform/interrupt.h"
#include "platform/oom.h"

int main(int argc, char** argv) {
    // Both before any other thread exists: the signal mask is inherited.
    parvel::initOutOfMemoryHandler();
    parvel::initInterrupts();
    return parvel::cli::run(argc, argv);
}
