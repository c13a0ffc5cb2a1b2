/*
 * Lays out the --help text in fixed groups with wrapped descriptions. FormatHelp files the options
 * under the groups of one table and installs the Formatter; when the help is printed, make_help
 * puts the sections together and GroupedOptions walks the same table for their order. FormatHelp
 * must run after the options are declared, since it sees only those the app already has, and
 * before the help text is asked for.
 */
#include "aseflatten/Help.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace aseflatten {

namespace {

// Takes the options the table does not name. It is not in the table itself, so GroupedOptions
// prints it after the listed groups.
constexpr const char* kOther = "Other options";

// Groups in the order --help shows them, each with its options' first long names.
const std::vector<std::pair<const char*, std::vector<const char*>>>& Groups() {
    // Names are written without dashes and must match an option's first long name. This order sets
    // only the order of the groups; within a group the options come in the order the app holds
    // them.
    static const std::vector<std::pair<const char*, std::vector<const char*>>> groups = {
        {"Inputs and selection",
         {"batch", "frame", "frames", "frame-range", "tag", "oneframe", "layer", "ignore-layer", "all-layers", "crop", "slice"}},
        {"Outputs and names",
         {"output", "animated", "split-layers", "split-tags", "split-slices", "split-grid", "preview", "watch"}},
        {"Pixels and colours", {"pixels", "saturation-rule", "color-mode", "palette", "dithering-algorithm"}},
        {"Sheets",
         {"sheet", "sheet-type", "sheet-pack", "sheet-columns", "sheet-rows", "sheet-width", "sheet-height", "border-padding",
          "shape-padding", "inner-padding", "trim", "trim-sprite", "trim-by-grid", "ignore-empty", "extrude", "merge-duplicates",
          "scale", "export-tileset"}},
        {"JSON and lists",
         {"data", "format", "filename-format", "tagname-format", "list", "list-layers", "list-layer-hierarchy", "list-tags",
          "list-slices"}},
        {"Limits",
         {"max-file-bytes", "max-canvas-pixels", "max-cel-pixels", "max-decompressed-bytes", "max-group-depth", "max-work",
          "max-memory", "timeout"}},
        {"Performance", {"jobs", "png-compression", "library"}},
        {"Messages", {"help", "version", "quiet", "verbose", "debug"}},
    };
    return groups;
}

// Words of `text` in lines of at most `width` columns; explicit line breaks are kept.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
    // Runs of spaces shrink to one, a blank line stays as an empty entry, and empty text gives no
    // lines at all.
    std::vector<std::string> lines;
    std::istringstream paragraphs(text);
    for (std::string paragraph; std::getline(paragraphs, paragraph);) {
        std::istringstream words(paragraph);
        std::string line;
        for (std::string word; words >> word;) {
            // The 1 is the space before the word. At width 10, "merge same" fits exactly (5 + 1 +
            // 4) and "frames" starts a new line. A word longer than the width gets a line of its
            // own, uncut.
            if (!line.empty() && line.size() + 1 + word.size() > width) {
                lines.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        lines.push_back(line);
    }
    return lines;
}

class Formatter : public CLI::Formatter {
public:
    // Descriptions start at this column and get the rest of kHelpWidth. That subtraction is
    // unsigned, so the column must stay below kHelpWidth.
    Formatter() { column_width(30); }

    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
        return make_description(app) + make_usage(app, name) + make_positionals(app) + GroupedOptions(app) + "\n" +
               make_footer(app);
    }

    // The groups in their fixed order, then any other.
    std::string GroupedOptions(const CLI::App* app) const {
        std::vector<std::string> order;
        for (const auto& [group, names] : Groups()) order.push_back(group);
        // Groups missing from the table are added at the end, so no named group is dropped from
        // the help.
        for (const std::string& group : app->get_groups())
            if (std::find(order.begin(), order.end(), group) == order.end()) order.push_back(group);
        std::string out;
        for (const std::string& group : order) {
            std::vector<const CLI::Option*> options = app->get_options(
                [&](const CLI::Option* o) { return o->get_group() == group && o->nonpositional(); });
            // A heading without options under it is left out.
            if (options.empty()) continue;
            out += make_group(group, false, options);
        }
        return out;
    }

    // The selection options exclude each other; the help says so in their text, not per line.
    std::string make_option_opts(const CLI::Option* o) const override {
        // Flags have a type size of 0 and so show neither a type nor a default.
        std::string out;
        if (o->get_type_size() != 0 && !o->get_type_name().empty()) out += " " + o->get_type_name();
        if (o->get_type_size() != 0 && !o->get_default_str().empty()) out += "=" + o->get_default_str();
        if (o->get_expected_max() == CLI::detail::expected_max_vector_size) out += " ...";
        return out;
    }

    std::string make_option(const CLI::Option* o, bool positional) const override {
        const std::string name = "  " + make_option_name(o, positional) + make_option_opts(o);
        const size_t column = get_column_width();
        std::string out = name;
        const std::vector<std::string> lines = Wrap(make_option_desc(o), kHelpWidth - column);
        for (size_t i = 0; i < lines.size(); ++i) {
            // The description starts beside the name if there is room: "  --timeout SECONDS" is 19
            // wide and gets 11 spaces to reach column 30. A name of 30 or more keeps its line and
            // the text starts on the next. An option without a description ends after its name.
            if (i > 0 || name.size() >= column) out += "\n" + std::string(column, ' ');
            else out += std::string(column - name.size(), ' ');
            out += lines[i];
        }
        return out + "\n";
    }

    std::string make_description(const CLI::App* app) const override {
        std::string out;
        for (const std::string& line : Wrap(app->get_description(), kHelpWidth)) out += line + "\n";
        return out;
    }
};

}  // namespace

void FormatHelp(CLI::App& app) {
    std::map<std::string, const char*> groupOf;
    for (const auto& [group, names] : Groups())
        for (const char* name : names) groupOf[name] = group;
    for (CLI::Option* option : app.get_options()) {
        // Positionals have their own section, from make_positionals.
        if (!option->nonpositional()) continue;
        const std::vector<std::string>& names = option->get_lnames();
        // An option with only a short name has nothing to look up and goes to kOther.
        auto found = names.empty() ? groupOf.end() : groupOf.find(names.front());
        // This replaces any group set when the option was declared.
        option->group(found == groupOf.end() ? kOther : found->second);
    }
    app.formatter(std::make_shared<Formatter>());
}

}  // namespace aseflatten
