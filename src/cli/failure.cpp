#include "cli/failure.h"

#include <string_view>

#include "platform/oom.h"
#include "platform/quote.h"

namespace parvel::cli {
namespace {

// The outer frames: each mode's reading failures nest in one of them.
constexpr std::string_view parseProblem = "could not parse problem";
constexpr std::string_view parseMaxsat = "could not parse MAXSAT file %q";
constexpr std::string_view parseFormula = "could not parse formula";

// A frame is `outer: inner` (or whichever of the two is given), with %q
// standing for the quoted path.
struct Row {
    Stage stage;
    std::string_view outer;
    std::string_view inner;
    bool lineBreak;
};

constexpr Row rows[] = {
    {Stage::openProblem, parseProblem, "could not open %q", true},
    {Stage::readDimacs, parseProblem, "could not parse DIMACS file %q", true},
    {Stage::readOpb, parseProblem, "could not parse OPB file %q", true},
    {Stage::unknownFormat, parseProblem, "invalid file format for %q", true},
    {Stage::solveProblem, {}, "could not solve %q", true},
    // The MaxSAT mode's messages end without a line break.
    {Stage::openWcnf, parseMaxsat, "could not open %q", false},
    {Stage::readWcnf, parseMaxsat, "could not parse wcnf content", false},
    {Stage::solveWcnf, {}, "could not solve MAXSAT file %q", false},
    {Stage::openFormula, parseFormula, "could not open %q", true},
    {Stage::readFormula, parseFormula, "could not parse formula in %q", true},
    {Stage::translateFormula, parseFormula, "could not translate formula in %q", true},
    {Stage::solveFormula, parseFormula, "could not solve formula in %q", true},
    // MUS extraction reports an open failure with the operating system's
    // text alone, like its read failures.
    {Stage::openClauseSet, parseProblem, {}, true},
    {Stage::readClauseSet, parseProblem, {}, true},
    {Stage::extractSubset, "could not extract subset", {}, true},
};

static_assert(std::size(rows) == static_cast<size_t>(Stage::nbStages), "one row per stage");
constexpr bool inStageOrder() {
    for (size_t i = 0; i < std::size(rows); ++i) {
        if (rows[i].stage != static_cast<Stage>(i)) return false;
    }
    return true;
}
static_assert(inStageOrder(), "rows in the order of the stages");

void appendFilled(std::string& out, std::string_view text, const std::string& quotedPath) {
    for (size_t at = 0;;) {
        const size_t mark = text.find("%q", at);
        out.append(text.substr(at, mark - at));
        if (mark == std::string_view::npos) return;
        out += quotedPath;
        at = mark + 2;
    }
}

}  // namespace

std::string frame(Stage stage, const std::string& path) {
    const Row& row = rows[static_cast<size_t>(stage)];
    const std::string quoted = quote(path);
    std::string out;
    appendFilled(out, row.outer, quoted);
    if (!row.outer.empty() && !row.inner.empty()) out += ": ";
    appendFilled(out, row.inner, quoted);
    return out;
}

std::string message(const Failure& failure, const std::string& path) {
    std::string out = frame(failure.stage, path);
    if (failure.reason) out += ": " + *failure.reason;
    if (rows[static_cast<size_t>(failure.stage)].lineBreak) out += '\n';
    return out;
}

void enterStage(Stage stage, const std::string& path) { setOutOfMemoryContext(frame(stage, path)); }

}  // namespace parvel::cli
