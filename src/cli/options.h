// The command line's options and their parser.
//
// One table lists every option with its help text, in the order they are
// registered; the parser, the alphabetical option list and the tests all
// read it, so a help text cannot drift from the option it describes.
//
// The parser's rules: options come before the first argument that is not
// one; "--" alone ends them and a lone "-" is a file argument. An option is
// written with one or two dashes; every option is boolean, set to true when
// named alone, or to the value after "=" (1 0 t f T F true false TRUE FALSE
// True False). "-h" is no option but asks for the usage text.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace parvel::cli {

struct OptionSpec {
    std::string_view name;
    std::string_view help;
};

enum OptionId { optVerbose, optCertified, optMus, optCount, optHelp, optCompetition, nbOptions };

inline constexpr std::array<OptionSpec, nbOptions> optionTable = {{
    {"verbose", "sets verbose mode on"},
    {"certified", "displays RUP certificate on stdout"},
    {"mus", "extracts a MUS from an unsat problem"},
    {"count", "rather than solving the problem, counts the number of models it accepts"},
    {"help", "displays help"},
    {"competition", "exits with 10 when satisfiable, 20 when unsatisfiable, 30 when an optimum is found"},
}};

// The options in alphabetical order of their names, as the list shows them.
inline constexpr std::array<OptionId, nbOptions> alphabeticalOptions = [] {
    std::array<OptionId, nbOptions> ids{};
    for (int i = 0; i < nbOptions; ++i) ids[i] = static_cast<OptionId>(i);
    std::sort(ids.begin(), ids.end(), [](OptionId a, OptionId b) { return optionTable[a].name < optionTable[b].name; });
    return ids;
}();

struct Options {
    std::array<bool, nbOptions> value{};  // all false by default
    std::vector<std::string> files;       // the arguments after the options

    bool operator[](OptionId id) const { return value[id]; }
};

// What the parser decided. When `stop` is set the program ends at once with
// `status`, after printing `message` on standard error.
struct ParsedArgs {
    Options options;
    bool stop = false;
    int status = 0;
    std::string message;
};

ParsedArgs parseArgs(int argc, char** argv);

// "  -name\n    \thelp text\n" for every option, in alphabetical order.
std::string optionList();

}  // namespace parvel::cli
