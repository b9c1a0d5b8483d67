// The one shape of every mode's entry: read, run, report.
//
// A mode opens the file named on the command line and reads it whole with
// its reader; the file is closed once read, since the run needs only what
// was read. The mode's service then runs on it and reports on standard
// output as results arrive. Each step runs in a stage of its own (see
// failure.h), which names it in the out-of-memory report and frames its
// failure; the front end prints that failure, so no mode writes to
// standard error itself.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "cli/failure.h"
#include "cli/options.h"
#include "platform/decompress.h"
#include "platform/input_file.h"

namespace parvel::cli {

// The answer a mode printed, which `competition` turns into the exit
// status: none (counting, MUS extraction, an unknown outcome) leaves it 0.
enum class Answer { none, satisfiable, unsatisfiable, optimum };

// The file being worked on, as typed, the options of the run, and where
// the mode records its answer.
struct Job {
    const std::string& path;
    const Options& options;
    Answer& answer;
};

// A mode's entry point.
using Entry = Outcome (*)(const Job& job);

// Whether `path`, as typed, ends in `extension`: an exact, case-sensitive
// suffix test, which a path that is only the suffix also passes. A
// compressed file's format is the extension before its ".gz", ".xz" or
// ".bz2" (InputFile reads it through the decompressor).
inline bool hasExtension(std::string_view path, std::string_view extension) {
    path = withoutCompression(path);
    return path.size() >= extension.size() && path.substr(path.size() - extension.size()) == extension;
}

// Opens the job's file in stage `open`: the file, or the failure.
inline Outcome openIn(const Job& job, Stage open, std::unique_ptr<InputFile>& file) {
    enterStage(open, job.path);
    auto opened = InputFile::open(job.path);
    if (!opened) return Failure{open, opened.error().message};
    file = std::move(*opened);
    return {};
}

// Opens the job's file in stage `open`, reads it with `read(Input&)` (an
// Expected) in stage `readStage`, closes it, and runs `run` on what was
// read; `run` enters its own stages and returns the Outcome.
template <class Read, class Run>
Outcome readThenRun(const Job& job, Stage open, Stage readStage, Read read, Run run) {
    std::unique_ptr<InputFile> file;
    if (Outcome failed = openIn(job, open, file)) return failed;
    enterStage(readStage, job.path);
    auto input = read(file->input());
    file.reset();
    if (!input) return Failure{readStage, input.error().message};
    return run(*input);
}

}  // namespace parvel::cli
