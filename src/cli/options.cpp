/*
 * Turns the command line into option values and a list of files, or into a message and exit status
 * that end the run. One pass takes the options, which must come before the files: each name is
 * looked up in the option table, an explicit value is parsed, and the first error returns at once
 * with the usage text. How many files were given is left to the caller to check.
 */
#include "cli/options.h"

#include <optional>

#include "platform/quote.h"

namespace parvel::cli {
namespace {

// The written forms of a boolean value.
std::optional<bool> parseBool(std::string_view s) {
    static constexpr std::string_view yes[] = {"1", "t", "T", "true", "TRUE", "True"};
    static constexpr std::string_view no[] = {"0", "f", "F", "false", "FALSE", "False"};
    for (const auto y : yes) {
        if (s == y) return true;
    }
    for (const auto n : no) {
        if (s == n) return false;
    }
    return std::nullopt;
}

// The index found becomes the id, so the table must keep the order of OptionId.
std::optional<OptionId> findOption(std::string_view name) {
    for (int i = 0; i < nbOptions; ++i) {
        if (optionTable[i].name == name) return static_cast<OptionId>(i);
    }
    return std::nullopt;
}

std::string usage(std::string_view program) { return "Usage of " + std::string(program) + ":\n" + optionList(); }

}  // namespace

std::string optionList() {
    std::string out;
    for (const OptionId id : alphabeticalOptions) {
        out += "  -";
        out += optionTable[id].name;
        out += "\n    \t";
        out += optionTable[id].help;
        out += '\n';
    }
    return out;
}

ParsedArgs parseArgs(int argc, char** argv) {
    ParsedArgs out;
    const std::string_view program = argc > 0 ? argv[0] : "";
    auto fail = [&](const std::string& message) {
        out.stop = true;
        out.status = 2;
        out.message = message + "\n" + usage(program);
        return out;
    };
    int i = 1;
    while (i < argc) {
        const std::string_view arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-') break;  // the first file argument, or a lone "-"
        size_t dashes = 1;
        if (arg[1] == '-') {
            dashes = 2;
            if (arg.size() == 2) {  // "--" ends the options
                ++i;
                break;
            }
        }
        std::string_view name = arg.substr(dashes);
        // The name has at least one character here, since a lone "-" and "--" have already left
        // the loop.
        if (name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + std::string(arg));
        ++i;
        std::optional<std::string_view> value;
        // "-count=false" splits into "count" and "false"; "-count=" gives an empty value, which
        // parseBool rejects.
        if (const size_t eq = name.find('=', 1); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const auto id = findOption(name);
        if (!id) {
            if (name == "h") {
                out.stop = true;
                out.status = 0;
                out.message = usage(program);
                return out;
            }
            return fail("flag provided but not defined: -" + std::string(name));
        }
        // A value needs the "=": in "-count false" the option is true and "false" becomes the
        // first file.
        bool b = true;
        if (value) {
            const auto parsed = parseBool(*value);
            if (!parsed) {
                return fail("invalid boolean value " + quote(*value) + " for -" + std::string(name) + ": parse error");
            }
            b = *parsed;
        }
        // A repeated option keeps its last value.
        out.options.value[*id] = b;
    }
    for (; i < argc; ++i) out.options.files.emplace_back(argv[i]);
    return out;
}

}  // namespace parvel::cli
