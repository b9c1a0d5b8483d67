#include "cli/frontend.h"

int main(int argc, char** argv) { return parvel::cli::run(argc, argv); }
