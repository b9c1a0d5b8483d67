// The stages of a run and the words of their failures.
//
// Every failure the front end reports is one line on standard error made
// of the frame of the stage that failed and the reason below it (the
// reader's message, the operating system's text): "<frame>: <reason>",
// then a line break unless the stage's mode ends its messages without one.
// While a stage runs, the out-of-memory handler's context is the same
// frame, so that running out of memory there reads "<frame>: out of
// memory". One table in failure.cpp holds every frame for both uses.
#pragma once

#include <optional>
#include <string>

namespace parvel::cli {

enum class Stage {
    // .cnf and .opb files, and files of no known format.
    openProblem,
    readDimacs,
    readOpb,
    unknownFormat,
    solveProblem,
    // .wcnf files.
    openWcnf,
    readWcnf,
    solveWcnf,
    // .bf files.
    openFormula,
    readFormula,
    translateFormula,
    solveFormula,
    // MUS extraction, whatever the extension.
    openClauseSet,
    readClauseSet,
    extractSubset,
    nbStages
};

// A stage that failed, and the reason below its frame; a stage whose
// frame says it all (an unknown format) has none.
struct Failure {
    Stage stage;
    std::optional<std::string> reason;
};

// What a step left to report: nothing, or its failure.
using Outcome = std::optional<Failure>;

// The frame of `stage` for the file `path`.
std::string frame(Stage stage, const std::string& path);

// The whole message of `failure` on standard error, its line break included.
std::string message(const Failure& failure, const std::string& path);

// Marks `stage` as running: the out-of-memory context becomes its frame.
void enterStage(Stage stage, const std::string& path);

}  // namespace parvel::cli
