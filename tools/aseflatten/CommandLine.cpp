/*
 * Turns the words of a command line into an ExportRequest that can be run, or into an exit status
 * when help or the version was printed. ParseCommandLine declares the options over the request and
 * a local ParsedText, lets the parser fill both, has FinishRequest convert the raw values, and
 * ends with CheckOutputs, which judges the options together. The name patterns reach the request
 * only in that last step. A command line that is turned down leaves as a UsageError, and the
 * request may then be partly filled.
 */
#include "aseflatten/CommandLine.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "aseflatten/CliOptions.h"
#include "aseflatten/Help.h"
#include "flatten/animation/Animation.h"
#include "flatten/plan/NamePattern.h"
#include "flatten/output/OutputNames.h"
#include "flatten/Version.h"

namespace aseflatten {

namespace {

// What is asked of the outputs, checked as typed, and the name patterns parsed into the request.
void CheckOutputs(const CLI::App& app, const ParsedText& text, flatten::ExportRequest& r) {
    const bool writesFrames = !text.output.empty(), writesSheet = !text.sheet.empty();
    // An empty --data name stands for standard output just as "-" does, so writesData, not the
    // name, tells whether JSON was asked for.
    const bool dataToStdout = r.writesData && (text.data.empty() || text.data == "-");
    const bool lists = r.list || r.listLayers || r.listLayerHierarchy || r.listTags || r.listSlices;
    if (r.inputs.empty())
        throw flatten::UsageError("no input file; usage: aseflatten IN.aseprite -o OUT.png (--help lists every option)");
    if (r.writesData && !writesSheet) throw flatten::UsageError("--data needs --sheet: the JSON describes a sheet");
    // Counting the option separates a name typed as empty from no option at all: -o "" leaves
    // text.output empty but outputGiven true, so it gets past "nothing to do" and its name is
    // checked below.
    const bool outputGiven = app.get_option("--output")->count() > 0, sheetGiven = app.get_option("--sheet")->count() > 0;
    if (r.exportTileset && (!sheetGiven || outputGiven))
        throw flatten::UsageError("--export-tileset writes the tiles as a sheet: give --sheet SHEET.png (and --data), not -o");
    if (!writesFrames && !writesSheet && !lists && !outputGiven && !sheetGiven)
        throw flatten::UsageError("nothing to do: give -o OUT.png, --sheet SHEET.png or --list");
    // The extension picks the format: out.gif stays a GIF even with --animated, while out.png with
    // --animated keeps ".png" as its expected extension and becomes an APNG.
    const flatten::AnimationFormat named = flatten::AnimationFormatOf(text.output);
    const char* outputExtension = named == flatten::AnimationFormat::Gif    ? ".gif"
                                  : named == flatten::AnimationFormat::Apng ? ".apng"
                                  : named == flatten::AnimationFormat::Webp ? ".webp"
                                                                            : ".png";
    // With --animated a .png output is one APNG.
    r.animation = named == flatten::AnimationFormat::None && r.animatedPng ? flatten::AnimationFormat::Apng : named;
    // Options that were not given skip the name check, and so does JSON bound for standard output,
    // which has no file name.
    for (const auto& [option, given, path, extension] :
         {std::tuple{"-o", outputGiven, text.output, outputExtension}, std::tuple{"--sheet", sheetGiven, text.sheet, ".png"},
          std::tuple{"--data", r.writesData && !dataToStdout, text.data, ".json"}}) {
        std::string problem = given ? flatten::OutputNameProblem(path, extension) : "";
        // This matches the start of OutputNameProblem's own wording, so a change to that message
        // must be made here too or the hint disappears.
        if (std::string(option) == "-o" && problem.rfind("only PNG", 0) == 0)
            problem += " (or .gif, .apng or .webp for one animation)";
        if (!problem.empty())
            throw flatten::UsageError(std::string(option) + " " + (path.empty() ? "''" : path) + ": " + problem);
    }
    // Standard output carries one thing: the lists, or one output.
    const bool toStdout = text.output == "-" || text.sheet == "-" || dataToStdout;
    // --list always prints; the other lists do not count as printed when a sheet and its JSON are
    // written. So --sheet s.png --data - --list-tags passes, and adding --list to it is an error.
    const bool listsPrinted = r.list || (lists && !(r.writesData && writesSheet));
    if (listsPrinted && toStdout)
        throw flatten::UsageError("--list: standard output already carries the list; write the outputs to files");
    // A misspelt placeholder is found before any file is read.
    for (const auto& [option, typed, pattern] :
         {std::tuple{"-o", &text.output, &r.output}, std::tuple{"--sheet", &text.sheet, &r.sheet},
          std::tuple{"--data", &text.data, &r.data}, std::tuple{"--filename-format", &text.filenameFormat, &r.filenameFormat},
          std::tuple{"--tagname-format", &text.tagnameFormat, &r.tagnameFormat}}) {
        // Patterns of options left out are parsed as well, from empty text.
        try {
            *pattern = flatten::NamePattern(*typed);
        } catch (const flatten::PatternError& e) {
            // The pattern's error does not know which option it came from, so the name is put in
            // front here.
            throw flatten::UsageError(std::string(option) + " " + e.what());
        }
    }
    if (r.watch && toStdout)
        throw flatten::UsageError("--watch replaces its outputs on every save: write them to files, not standard output");
    // A pipe is read once: no save of it can ever be seen.
    for (const std::string& input : r.watch ? r.inputs : std::vector<std::string>{}) {
        // With an error code, status() does not throw for a missing file; its type matches none of
        // those below, so this check lets it through.
        std::error_code ignored;
        const auto type = std::filesystem::status(input, ignored).type();
        // "-" is compared by name because status() would look for a file called that. Links are
        // followed, so a link to a pipe is refused too.
        if ((input == "-" || type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::character ||
             type == std::filesystem::file_type::socket))
            throw flatten::UsageError("--watch " + input +
                                      ": a pipe or device is read once and never saved again; watch the file itself");
    }
}

}  // namespace

// Returning nullopt means the caller should go on with the export.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, CommandLine& line) {
    flatten::ExportRequest& r = line.request;
    ParsedText text;
    CLI::App app{"Flattens the frames of .aseprite files into PNG images and sprite sheets through the pixel-kernel library.",
                 "aseflatten"};
    app.footer(
        "Examples:\n"
        "  aseflatten in.aseprite -o out.png                 a one-frame file\n"
        "  aseflatten in.aseprite -o out-{frame}.png -j 0    every frame, in parallel\n"
        "  aseflatten in.aseprite --sheet s.png --data s.json --list-tags\n"
        "  aseflatten -b in.aseprite --split-layers --save-as out/{layer}-{frame}.png\n"
        "  aseflatten in.aseprite --list [--format json]\n"
        "--frame, --frames, --frame-range, --tag and --oneframe exclude each other.\n"
        "Errors are one line on standard error; exit status 1, or 2 for a wrong command line. Outputs are\n"
        "checked before anything is written and renamed into place together at the end; SIGINT, SIGTERM\n"
        "and SIGHUP remove what was staged and exit with 128 + the signal.");
    app.set_version_flag("--version", std::string("aseflatten ") + flatten::ToolVersion(), "Print the version and exit");
    DeclareOptions(app, r, text);
    DeclareLayoutOptions(app, text.layout);
    app.add_option("--timeout", line.timeout, "Stop after this many seconds, writing nothing (exit status 1; default: none)")
        ->check(CLI::Validator(
            [](std::string& text) {
                // Here text is the one typed value and hides the ParsedText outside. The whole
                // word must be a number: "2.5" passes, "5s" stops at the s, and "nan" and "inf"
                // fail the range. An empty result accepts the value; otherwise it is the error
                // text.
                char* end = nullptr;
                const double seconds = std::strtod(text.c_str(), &end);
                return end != text.c_str() && *end == 0 && seconds > 0 && seconds <= 1e9
                           ? std::string()
                           : "'" + text + "' is not a number of seconds above 0 and at most 1e9";
            },
            ""))
        ->type_name("SECONDS");
    // The help, version and extras exceptions all derive from ParseError, so their handlers must
    // stay above its own.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        FormatHelp(app);  // only here: it costs every run otherwise
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        FormatHelp(app);
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ExtrasError& e) {
        std::vector<std::pair<std::string, std::string>> near;  // unknown option, nearest known ones
        // Only words that look like options get a suggestion; a lone "-" or a stray file name does
        // not.
        for (const std::string& extra : app.remaining())
            if (extra.size() > 1 && extra[0] == '-')
                if (std::string known = OptionSuggestion(app, extra); !known.empty()) near.emplace_back(extra, known);
        // One suggestion reads "; did you mean --frame?". With several, each is preceded by the
        // word it answers, as in "; --fram: did you mean --frame?".
        std::string hints;
        for (const auto& [extra, known] : near)
            hints += "; " + (near.size() > 1 ? extra + ": " : std::string()) + "did you mean " + known + "?";
        throw flatten::UsageError(std::string(e.what()) + hints + " (--help lists every option)");
    } catch (const CLI::ParseError& e) {
        throw flatten::UsageError(std::string(e.what()) + " (--help lists every option)");
    }
    // Conversion comes first because CheckOutputs judges the finished request, not just the typed
    // text.
    FinishRequest(r, text);
    CheckOutputs(app, text, r);
    return std::nullopt;
}

std::optional<int> ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& line) {
    // The pointers refer to the strings in arguments, which outlive the call. The name in front
    // fills argv[0], which the parser does not read as an argument.
    std::vector<const char*> argv{"aseflatten"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    return ParseCommandLine(int(argv.size()), argv.data(), line);
}

}  // namespace aseflatten
