/*
 * Declares the aseflatten command line on a CLI::App and turns what was typed into a
 * flatten::ExportRequest. DeclareOptions and DeclareLayoutOptions bind options to fields before
 * parsing; plain values land in the request directly, while text that needs its own checks or
 * depends on other options waits in ParsedText and LayoutText. After parsing, FinishRequest
 * converts that text and refuses contradictions by throwing. The app keeps references to the bound
 * objects and ParsedText keeps pointers to the app's options, so all of them must stay alive and
 * in place until FinishRequest returns.
 */
#include "aseflatten/CliOptions.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "asefile/NearestNames.h"
#include "asefile/QuotedName.h"
#include "flatten/plan/EncodeWork.h"
#include "flatten/plan/ExportPlan.h"
#include "flatten/plan/FrameSelection.h"

namespace aseflatten {

namespace {

// Repeatable options take one value per occurrence, so `--layer A in.aseprite` keeps the
// file as an input.
CLI::Option* Repeatable(CLI::App& app, const std::string& name, std::vector<std::string>& values, const std::string& help) {
    return app.add_option(name, values, help)->allow_extra_args(false);
}

// An option taking one of a few names, each standing for a value; the first is the default
// unless another is named.
template <class Value>
CLI::Option* Choice(CLI::App& app, const std::string& name, Value& target,
                    const std::vector<std::pair<std::string, Value>>& names, const std::string& help,
                    const std::string& defaultName = "") {
    // The names serve twice: as the set the check accepts and as the lookup in the callback, so an
    // unlisted word is refused before the callback runs and target stays as it was.
    std::vector<std::string> keys;
    for (const auto& [key, value] : names) keys.push_back(key);
    // The callback runs during parsing, after this function has returned: names is therefore
    // captured by copy, and target, held by reference, has to outlive the parse. default_str only
    // sets what the help shows; without the option, target keeps the value it already had.
    return app
        .add_option_function<std::string>(
            name,
            [&target, names](const std::string& given) {
                for (const auto& [key, value] : names)
                    if (key == given) target = value;
            },
            help)
        ->check(CLI::IsMember(keys))
        ->default_str(defaultName.empty() ? keys.front() : defaultName);
}

// --scale: a whole number 1-16.
uint32_t ParseScale(const std::string& text) {
    // Digits are read by hand, so signs, spaces, fractions and hex are all refused. Leading zeros
    // pass: "08" gives 0, then 8.
    uint32_t value = 0;
    // Text over three characters is refused whatever it holds, so it does not matter if value
    // wraps in the loop below. "999" still reaches the range test and fails there.
    bool digits = !text.empty() && text.size() <= 3;
    for (char c : text) {
        if (c < '0' || c > '9') digits = false;
        else value = value * 10 + uint32_t(c - '0');
    }
    if (!digits || value < 1 || value > sheetlayout::kMaxScale)
        throw flatten::UsageError("--scale " + text + ": expected a whole number from 1 to " +
                                  std::to_string(sheetlayout::kMaxScale) + " (every pixel becomes an N x N block)");
    return value;
}

// The layout engine's options. Without --sheet-type a sheet is one row, rows of
// --sheet-columns, or --sheet-rows rows; --sheet-pack packs.
sheetlayout::LayoutOptions LayoutFrom(const LayoutText& l) {
    // The type is settled by precedence: a named --sheet-type, then --sheet-pack, then Rows if
    // columns or rows were set. With none of them o.type keeps the default of LayoutOptions.
    sheetlayout::LayoutOptions o;
    using sheetlayout::SheetType;
    if (l.sheetType == "horizontal") o.type = SheetType::Horizontal;
    else if (l.sheetType == "vertical") o.type = SheetType::Vertical;
    else if (l.sheetType == "rows") o.type = SheetType::Rows;
    else if (l.sheetType == "columns") o.type = SheetType::Columns;
    else if (l.sheetType == "packed") o.type = SheetType::Packed;
    else if (!l.sheetType.empty())
        throw flatten::UsageError("--sheet-type " + l.sheetType + ": expected horizontal, vertical, rows, columns or packed");
    else if (l.sheetPack) o.type = SheetType::Packed;
    else if (l.sheetColumns || l.sheetRows) o.type = SheetType::Rows;
    // Can only fail when a type was named, as --sheet-pack alone has just chosen Packed. Naming
    // "packed" as well is redundant but accepted; "rows" with --sheet-pack is refused.
    if (l.sheetPack && o.type != SheetType::Packed)
        throw flatten::UsageError("--sheet-pack contradicts --sheet-type " + l.sheetType);
    o.columns = l.sheetColumns;
    o.rows = l.sheetRows;
    o.width = l.sheetWidth;
    o.height = l.sheetHeight;
    o.borderPadding = l.borderPadding;
    o.shapePadding = l.shapePadding;
    o.innerPadding = l.innerPadding;
    // The flag becomes a width in pixels. In the trim choice below, --trim-sprite wins over --trim
    // when both are given.
    o.extrude = l.extrude ? 1 : 0;
    // --trim-by-grid trims too, to whole cells of the sprite's grid.
    if (l.trimSprite) o.trim = sheetlayout::TrimMode::WholeSprite;
    else if (l.trim || l.trimByGrid) o.trim = sheetlayout::TrimMode::EachFrame;
    // Passed on separately from the mode, so --trim-sprite --trim-by-grid gives WholeSprite with
    // the grid flag set, and --trim-by-grid alone gives EachFrame with it set.
    o.trimByGrid = l.trimByGrid;
    o.ignoreEmpty = l.ignoreEmpty;
    o.mergeDuplicates = l.mergeDuplicates;
    // An absent option has to be caught here, because ParseScale refuses empty text.
    o.scale = l.scale.empty() ? 1 : ParseScale(l.scale);
    return o;
}

// "A<sep>B" with two whole numbers and nothing else.
bool ParseRange(const std::string& text, char separator, unsigned long& first, unsigned long& last) {
    // The last %c is there to fail: "0-3" converts three items, "0-3x" four, so anything after the
    // second number is refused. The separator is read as any character and compared afterwards,
    // which turns away "0,3" where '-' is expected. The character set rules out a plus sign, which
    // %lu would accept.
    char sep = 0, extra = 0;
    return std::sscanf(text.c_str(), "%lu%c%lu%c", &first, &sep, &last, &extra) == 3 && sep == separator &&
           text.find_first_not_of("0123456789,- ") == std::string::npos && text[0] != '-';
}

// --frames or --frame-range (they exclude each other), in order; the file's frame count is
// checked once it is read.
std::optional<flatten::FrameRange> FrameRangeFrom(const ParsedText& text) {
    // No value means no restriction on frames, which is different from a range covering all of
    // them: only a range carries text and an option name for later messages.
    if (text.frameRange.empty() && text.editorFrameRange.empty()) return std::nullopt;
    // Picks the separator, the option named in errors and the example shown, so a user of either
    // spelling is answered in that spelling.
    const bool ours = !text.frameRange.empty();
    flatten::FrameRange range;
    range.text = ours ? text.frameRange : text.editorFrameRange;
    range.option = ours ? "--frames" : "--frame-range";
    unsigned long a = 0, b = 0;
    if (!ParseRange(range.text, ours ? '-' : ',', a, b))
        throw flatten::SelectionUsageError(range.option + " '" + range.text + "': expected " +
                                           (ours ? "FIRST-LAST, e.g. 0-3" : "FROM,TO, e.g. 0,3"));
    // Equal ends are fine, as both are inclusive: 3-3 selects the one frame 3.
    if (a > b)
        throw flatten::SelectionUsageError(range.option + " " + range.text +
                                           ": the range is reversed; give the lower frame first");
    range.first = a;
    range.last = b;
    return range;
}

// Returns nothing when no crop was asked for. The origin may be negative, since a cut can reach
// outside the canvas: "-8,0,32,32" starts 8 pixels left of it. A width or height of 0 is refused.
std::optional<flatten::Cut> CropFrom(const std::string& text) {
    if (text.empty()) return std::nullopt;
    long long x = 0, y = 0, w = 0, h = 0;
    char extra = 0;
    // Exactly four conversions are required; a fifth means trailing text. The values are read as
    // signed 64-bit so that a negative size is seen and refused here, and the bounds make the
    // narrowing to uint32_t below lossless.
    if (std::sscanf(text.c_str(), "%lld,%lld,%lld,%lld%c", &x, &y, &w, &h, &extra) != 4 || w <= 0 || h <= 0 || w > 65535 ||
        h > 65535 || x < -65535 || y < -65535 || x > 65535 || y > 65535)
        throw flatten::PlanError("--crop " + asefile::QuotedName(text) +
                                 ": expected X,Y,WIDTH,HEIGHT (a size above 0, at most 65535)");
    return flatten::Cut{true, x, y, uint32_t(w), uint32_t(h)};
}

}  // namespace

// Call once, before parsing, with a request that already holds its defaults: options that are not
// given leave their fields alone. It declares --sheet-columns and --sheet-rows itself, but the
// rest of the layout options come from DeclareLayoutOptions.
void DeclareOptions(CLI::App& app, flatten::ExportRequest& r, ParsedText& text) {
    app.add_option("input", r.inputs, "The .aseprite or .ase files (several make one atlas with --sheet)");
    app.add_flag("-b,--batch", text.batch, "Accepted for the editor's command lines; aseflatten never opens a window");
    app.add_option("-o,--output,--save-as", text.output,
                   "PNG to write per frame, or one .gif, .apng or .webp animation; placeholders such as {frame}, {layer}, {tag}, "
                   "{title} name several; - for "
                   "standard output");
    auto* frame = app.add_option("--frame", r.frame, "Only this frame (numbered from 0)");
    auto* range = app.add_option("--frames", text.frameRange, "Only frames FIRST-LAST (from 0, inclusive)");
    auto* editorRange = app.add_option("--frame-range", text.editorFrameRange, "Only frames FROM,TO (from 0, inclusive)");
    auto* tag = app.add_option("--tag,--frame-tag", r.tag, "Only the frames of this tag");
    auto* oneFrame = app.add_flag("--oneframe", r.oneFrame, "Only the first frame");
    // The ways to choose frames are mutually exclusive. CLI11 records an exclusion on both
    // options, so each pair is visited once, 10 pairs for the 5 options; j starts past i because
    // an option may not exclude itself. A new way of selecting frames belongs in this list.
    const std::vector<CLI::Option*> selections = {frame, range, editorRange, tag, oneFrame};
    for (size_t i = 0; i < selections.size(); ++i)
        for (size_t j = i + 1; j < selections.size(); ++j) selections[i]->excludes(selections[j]);
    Repeatable(app, "--layer", r.layers,
               "Draw only the layers this matches, hidden or reference ones too (repeatable; group/child "
               "paths, * for any name; a name several layers share matches top-level ones only)");
    Repeatable(app, "--ignore-layer", r.ignoredLayers,
               "Leave out the layers this matches and everything inside them (repeatable)");
    app.add_flag("--all-layers", r.allLayers, "Make every layer visible, for drawing and the layer lists");
    app.add_flag("--split-layers", r.splitLayers, "One output (or run of sheet frames) per drawn layer");
    app.add_flag("--split-tags", r.splitTags, "One output (or run of sheet frames) per tag");
    app.add_option("--sheet", text.sheet, "Write the frames as one sprite sheet PNG; - for standard output");
    app.add_option("--sheet-columns", text.layout.sheetColumns, "Frames per sheet row");
    app.add_option("--sheet-rows", text.layout.sheetRows, "Frames per sheet column");
    // The option itself is kept because its text cannot tell whether it was given: "" is a valid
    // value, meaning standard output. FinishRequest asks for its count instead.
    text.dataOption = app.add_option("--data", text.data, "Write the sheet's JSON; \"\" or - for standard output");
    // Kept as text rather than made a Choice, since "json" is valid only together with --list,
    // which may come later on the command line.
    app.add_option("--format", text.format, "json-hash (default) or json-array for --data; json for --list");
    app.add_option("--filename-format", text.filenameFormat, "Frame names in the JSON (default \"{title} {frame}.{extension}\")");
    app.add_option("--tagname-format", text.tagnameFormat, "Tag names in the JSON (default \"{tag}\")");
    app.add_flag("--list-layers", r.listLayers,
                 "Visible layers' names, bottom to top, a group after its children (with --data: every layer into the JSON)");
    app.add_flag("--list-layer-hierarchy", r.listLayerHierarchy,
                 "Visible layers top-down, groups ending in / and children indented");
    app.add_flag("--list-tags", r.listTags, "Tag names, one a line (with --data: into the JSON)");
    app.add_flag("--list-slices", r.listSlices, "Slice names, one a line (with --data: into the JSON)");
    app.add_flag("--list", r.list, "Print layers (mode, opacity), frames and tags; --format json for scripts");
    Choice(app, "--pixels", r.pixels, {{"editor", flatten::PixelSource::Editor}, {"importer", flatten::PixelSource::Importer}},
           "editor (the editor's own compositing: its exported PNGs bit for bit) or importer (the library's, what "
           "the engine shows after import)");
    // The option is kept so that FinishRequest can tell a rule the user asked for from the default
    // one; the value in r.saturation looks the same in both cases.
    text.saturation = Choice(app, "--saturation-rule", r.saturation,
                             {{"strict", flatten::SaturationRule::Strict}, {"rescale", flatten::SaturationRule::Rescale}},
                             "Editor pixels' Hue and Saturation: strict (the editor builds whose exports we match: ties "
                             "in the re-saturated colour land on odd channels) or rescale (later builds)");
    // Leaving this out is a choice of its own, described last in the help, so FinishRequest sets a
    // mode only when text was given.
    app.add_option("--color-mode", text.colorMode,
                   "rgb (RGBA PNGs), indexed (palette PNGs: exact up to 256 colours, else reduced) or grayscale (gray + "
                   "alpha PNGs, Rec. 709 luma); default: palette or gray PNGs where lossless");
    app.add_option("--palette", r.palette,
                   "With --color-mode indexed: the colours to use, from a .aseprite file, a PNG's pixels, a .gpl or a "
                   "list of RRGGBB[AA] lines");
    app.add_option("-j,--jobs", r.jobs,
                   "Frames rendered in parallel; 0 (the default): one per core this process may use, as far as "
                   "--max-memory allows");
    // The default is named here because the list runs from fastest to strongest and its first
    // entry is not the default. The name only feeds the help, so it has to agree with the initial
    // value of r.pngCompression.
    Choice(app, "--png-compression", r.pngCompression,
           {{"fast", flatten::PngCompression::Fast},
            {"default", flatten::PngCompression::Default},
            {"best", flatten::PngCompression::Best}},
           "fast (libdeflate's fastest level over the Up filter: 3-10x faster than default, up to a tenth larger), default (the "
           "editor's bytes) or best (libdeflate's strongest level with and without filters, the smaller kept)",
           "default");
    app.add_flag("-q,--quiet", r.quiet, "No progress or summary on standard error");
    app.add_option("--library", r.library, "The library's shared object (default: beside aseflatten, then the build tree)");
    // Animations
    app.add_flag("--animated", r.animatedPng, "With -o NAME.png: one animated PNG of the frames instead of a PNG per frame");
    Choice(app, "--dithering-algorithm", r.dithering,
           {{"none", flatten::Dithering::None}, {"ordered", flatten::Dithering::Ordered}},
           "How colours a GIF frame or an indexed PNG cannot hold are shown: none (nearest colour, the default) or ordered");
    app.add_flag("--watch", r.watch,
                 "After the export, export again each time an input is saved (a line with the time each); a save "
                 "that cannot be read keeps the previous outputs. Ctrl-C ends");
    app.add_flag("--export-tileset", r.exportTileset,
                 "The --sheet holds the tiles of the drawn tilemap layers' tilesets (a row each, wrapped at "
                 "--sheet-columns) instead of the frames; --data describes each tile and tileset");
    // capture_default_str reads the bound field at this moment, so the limits must have their
    // defaults before this function is called; a later change would leave the help showing old
    // numbers.
    app.add_option("--max-file-bytes", r.limits.maxFileBytes, "Largest input file")->capture_default_str();
    app.add_option("--max-canvas-pixels", r.limits.maxCanvasPixels, "Largest canvas (width x height)")->capture_default_str();
    app.add_option("--max-cel-pixels", r.limits.maxCelPixels, "Largest cel or tileset image")->capture_default_str();
    app.add_option("--max-decompressed-bytes", r.limits.maxDecompressedBytes,
                   "Inflated cel and tileset bytes held at once (one stream, or the frames in flight together)")
        ->capture_default_str();
    app.add_option("--max-group-depth", r.limits.maxGroupDepth, "Deepest nesting of groups")->capture_default_str();
    app.add_option("--max-work", r.limits.maxWorkPixels, flatten::kMaxWorkHelp)->capture_default_str();
    // No default is captured for the help here: it depends on the memory of the machine, so the
    // text describes it instead.
    app.add_option("--max-memory", r.maxMemory,
                   "Bytes the frames in flight and the sheets may take; more jobs than fit are not run (default: a "
                   "quarter of the memory available)");
    // Cuts, dry runs and detail, as the editor spells them.
    app.add_option("--crop", text.crop, "Cut every image to X,Y,WIDTH,HEIGHT of the canvas (outside it: clear)");
    app.add_option("--slice", r.slice, "Cut every image to this slice's bounds at its frame");
    app.add_flag("--split-slices", r.splitSlices, "One output (or run of sheet frames) per slice, named by {slice}");
    app.add_flag("--split-grid", r.splitGrid,
                 "One output (or run of sheet frames) per cell of the sprite's grid ({slice}: COLUMN_ROW)");
    app.add_flag("-p,--preview", r.preview, "Print every output the run would write, and write nothing");
    // This and --debug are folded into the single r.verbosity by FinishRequest, so the order in
    // which they are given does not matter.
    app.add_flag("-v,--verbose", text.verbose, "Say on standard error what is read, planned and written");
    app.add_flag("--debug", text.debug, "--verbose, and every image rendered");
}

// Fills only the LayoutText it is given. FinishRequest reads ParsedText::layout, where
// DeclareOptions also puts the column and row counts, so l should be that same object for these
// options to reach the export.
void DeclareLayoutOptions(CLI::App& app, LayoutText& l) {
    // The names are repeated in LayoutFrom, which maps them to SheetType; a new type has to be
    // added in both places.
    app.add_option("--sheet-type", l.sheetType, "horizontal (default), vertical, rows, columns or packed")
        ->check(CLI::IsMember({"horizontal", "vertical", "rows", "columns", "packed"}));
    app.add_flag("--sheet-pack", l.sheetPack, "Pack the frames tightly (= --sheet-type packed)");
    app.add_option("--sheet-width", l.sheetWidth, "Fixed sheet width in pixels (rows: as many frames as fit)");
    app.add_option("--sheet-height", l.sheetHeight, "Fixed sheet height in pixels (columns: as many frames as fit)");
    app.add_option("--border-padding", l.borderPadding, "Clear margin around the whole sheet, in pixels");
    app.add_option("--shape-padding", l.shapePadding, "Clear gap between neighbouring frames, in pixels");
    app.add_option("--inner-padding", l.innerPadding, "Clear margin inside each frame's rectangle, in pixels");
    app.add_flag("--trim", l.trim, "Cut each sheet frame to its visible pixels (the JSON says where they sat)");
    app.add_flag("--trim-sprite", l.trimSprite, "Cut every sheet frame to one box holding all their visible pixels");
    app.add_flag("--trim-by-grid", l.trimByGrid, "Trim to whole cells of the sprite's grid");
    app.add_flag("--ignore-empty", l.ignoreEmpty, "Leave out fully transparent frames (sheet, JSON and -o files)");
    app.add_flag("--extrude", l.extrude, "Repeat each sheet frame's edge pixels one pixel outward");
    app.add_flag("--merge-duplicates", l.mergeDuplicates, "Frames with identical pixels share one place in the sheet");
    // Taken as text so that ParseScale decides what counts as a whole number and words the
    // refusal.
    app.add_option("--scale", l.scale, "Whole-pixel scale 1-16 of frames, sheets and JSON rectangles");
}

// Builds the list of names from the app's own options, so a newly declared option can be suggested
// with no change here. The result is only the names, or empty text when nothing is near; the
// sentence around them is the caller's.
std::string OptionSuggestion(const CLI::App& app, const std::string& unknown) {
    // Drops an attached value, which would distort the comparison: "--frmae=3" is looked up as
    // "--frmae". Without '=' the whole text is kept.
    const std::string given = unknown.substr(0, unknown.find('='));
    std::vector<std::string> known;
    for (const CLI::Option* option : app.get_options()) {
        // CLI11 stores names without their dashes, so they are put back to match what the user
        // typed. The positional "input" has neither a long nor a short name and is never
        // suggested.
        for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
        for (const std::string& name : option->get_snames()) known.push_back("-" + name);
    }
    std::string text;
    const std::vector<std::string> nearest = asefile::NearestNames(given, known);
    // Joins the names as prose: one stands alone, two give "a or b", three give "a, b or c". The
    // test for the last name comes after the test for the first, so a single name gets no " or "
    // before it.
    for (size_t i = 0; i < nearest.size(); ++i) text += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + nearest[i];
    return text;
}

// Run after parsing, since several checks need to see options that may appear in any order. It
// throws at the first problem, leaving r partly filled, so the request is usable only if this
// returns.
void FinishRequest(flatten::ExportRequest& r, const ParsedText& text) {
    // formatGiven records that the user chose a format, which r.format alone cannot show when the
    // choice equals the default. With --list, "json" sets listJson and leaves r.format as it was.
    if (!text.format.empty()) {
        r.formatGiven = true;
        if (text.format == "json-hash") r.format = flatten::DataFormat::JsonHash;
        else if (text.format == "json-array") r.format = flatten::DataFormat::JsonArray;
        else if (text.format == "json" && r.list) r.listJson = true;
        else throw flatten::UsageError("--format " + text.format + ": expected json-hash or json-array (json with --list)");
    }
    if (!text.colorMode.empty()) {
        if (text.colorMode == "rgb") r.colorMode = flatten::ColorMode::Rgb;
        else if (text.colorMode == "indexed") r.colorMode = flatten::ColorMode::Indexed;
        else if (text.colorMode == "grayscale") r.colorMode = flatten::ColorMode::Grayscale;
        else throw flatten::UsageError("--color-mode " + text.colorMode + ": expected rgb, indexed or grayscale");
    }
    // Has to follow the colour mode block, whose result it tests. A palette without any
    // --color-mode is refused too, unless the request already started out as Indexed.
    if (!r.palette.empty() && r.colorMode != flatten::ColorMode::Indexed)
        throw flatten::UsageError("--palette sets the colours of indexed outputs: add --color-mode indexed");
    // The pointer is null if no --data option was declared; that counts as not given.
    r.writesData = text.dataOption && text.dataOption->count() > 0;
    // --debug includes --verbose, so it is tested first: both together give 2, --verbose alone 1.
    r.verbosity = text.debug ? 2 : text.verbose ? 1 : 0;
    if (!r.slice.empty() && r.splitGrid) throw flatten::UsageError("--slice and --split-grid: choose one way of cutting");
    // Only a rule given explicitly contradicts the importer's pixels; the default value of
    // r.saturation must not trigger this, hence the count.
    if (text.saturation && text.saturation->count() > 0 && r.pixels == flatten::PixelSource::Importer)
        throw flatten::UsageError("--saturation-rule: chooses how the editor's pixels are made; --pixels importer has its own");
    r.layout = LayoutFrom(text.layout);  // a bad --scale or contradicting sheet types, before any file is read
    // The frame range and crop are checked here for form only; neither function sees a file, so
    // whether they fit its frames or canvas is not known yet.
    r.frameRange = FrameRangeFrom(text);
    r.crop = CropFrom(text.crop);
}

}  // namespace aseflatten
