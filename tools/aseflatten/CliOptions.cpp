#include "CliOptions.h"

#include <utility>
#include <vector>

#include "asefile/NearestNames.h"
#include "flatten/EncodeWork.h"

namespace aseflatten {

namespace {

// Repeatable options take one value per occurrence, so `--layer A in.aseprite` keeps the
// file as an input.
CLI::Option* Repeatable(CLI::App& app, const std::string& name, std::vector<std::string>& values, const std::string& help) {
    return app.add_option(name, values, help)->allow_extra_args(false);
}

// An option taking one of a few names, each standing for a value; the first is the default.
template <class Value>
CLI::Option* Choice(CLI::App& app, const std::string& name, Value& target,
                    const std::vector<std::pair<std::string, Value>>& names, const std::string& help) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : names) keys.push_back(key);
    return app
        .add_option_function<std::string>(
            name,
            [&target, names](const std::string& given) {
                for (const auto& [key, value] : names)
                    if (key == given) target = value;
            },
            help)
        ->check(CLI::IsMember(keys))
        ->default_str(keys.front());
}

}  // namespace

void DeclareOptions(CLI::App& app, flatten::ExportRequest& r, ParsedText& text) {
    app.add_option("input", r.inputs, "The .aseprite or .ase files (several make one atlas with --sheet)");
    app.add_flag("-b,--batch", text.batch, "Accepted for the editor's command lines; aseflatten never opens a window");
    app.add_option("-o,--output,--save-as", r.output,
                   "PNG to write per frame, or one .gif, .apng or .webp animation; placeholders such as {frame}, {layer}, {tag}, {title} name several; - for "
                   "standard output");
    auto* frame = app.add_option("--frame", r.frame, "Only this frame (numbered from 0)");
    auto* range = app.add_option("--frames", r.frameRange, "Only frames FIRST-LAST (from 0, inclusive)");
    auto* editorRange = app.add_option("--frame-range", r.editorFrameRange, "Only frames FROM,TO (from 0, inclusive)");
    auto* tag = app.add_option("--tag,--frame-tag", r.tag, "Only the frames of this tag");
    auto* oneFrame = app.add_flag("--oneframe", r.oneFrame, "Only the first frame");
    const std::vector<CLI::Option*> selections = {frame, range, editorRange, tag, oneFrame};
    for (size_t i = 0; i < selections.size(); ++i)
        for (size_t j = i + 1; j < selections.size(); ++j) selections[i]->excludes(selections[j]);
    Repeatable(app, "--layer", r.layers, "Draw only the layers this matches, hidden or reference ones too (repeatable; group/child "
               "paths, * for any name; a name several layers share matches top-level ones only)");
    Repeatable(app, "--ignore-layer", r.ignoredLayers, "Leave out the layers this matches and everything inside them (repeatable)");
    app.add_flag("--all-layers", r.allLayers, "Make every layer visible, for drawing and the layer lists");
    app.add_flag("--split-layers", r.splitLayers, "One output (or run of sheet frames) per drawn layer");
    app.add_flag("--split-tags", r.splitTags, "One output (or run of sheet frames) per tag");
    app.add_option("--sheet", r.sheet, "Write the frames as one sprite sheet PNG; - for standard output");
    app.add_option("--sheet-columns", r.sheetColumns, "Frames per sheet row");
    app.add_option("--sheet-rows", r.sheetRows, "Frames per sheet column");
    text.data = app.add_option("--data", r.data, "Write the sheet's JSON; \"\" or - for standard output");
    app.add_option("--format", text.format, "json-hash (default) or json-array for --data; json for --list");
    app.add_option("--filename-format", r.filenameFormat, "Frame names in the JSON (default \"{title} {frame}.{extension}\")");
    app.add_option("--tagname-format", r.tagnameFormat, "Tag names in the JSON (default \"{tag}\")");
    app.add_flag("--list-layers", r.listLayers, "Visible layers' names, bottom to top, a group after its children (with --data: every layer into the JSON)");
    app.add_flag("--list-layer-hierarchy", r.listLayerHierarchy, "Visible layers top-down, groups ending in / and children indented");
    app.add_flag("--list-tags", r.listTags, "Tag names, one a line (with --data: into the JSON)");
    app.add_flag("--list-slices", r.listSlices, "Slice names, one a line (with --data: into the JSON)");
    app.add_flag("--list", r.list, "Print layers (mode, opacity), frames and tags; --format json for scripts");
    Choice(app, "--pixels", r.pixels, {{"editor", flatten::PixelSource::Editor}, {"importer", flatten::PixelSource::Importer}},
           "editor (the editor's own compositing: its exported PNGs bit for bit) or importer (the library's, what "
           "the engine shows after import)");
    text.saturation = Choice(app, "--saturation-rule", r.saturation,
                             {{"strict", flatten::SaturationRule::Strict}, {"rescale", flatten::SaturationRule::Rescale}},
                             "Editor pixels' Hue and Saturation: strict (the editor builds whose exports we match: ties "
                             "in the re-saturated colour land on odd channels) or rescale (later builds)");
    app.add_option("--color-mode", text.colorMode,
                   "rgb (RGBA PNGs), indexed (palette PNGs: exact up to 256 colours, else reduced) or grayscale (gray + "
                   "alpha PNGs, Rec. 709 luma); default: palette or gray PNGs where lossless");
    app.add_option("--palette", r.palette,
                   "With --color-mode indexed: the colours to use, from a .aseprite file, a PNG's pixels, a .gpl or a "
                   "list of RRGGBB[AA] lines");
    app.add_option("-j,--jobs", r.jobs,
                   "Frames rendered in parallel; 0 (the default): one per core this process may use, as far as "
                   "--max-memory allows");
    app.add_option("--png-compression", r.pngCompression,
                   "fast (libdeflate's fastest level over the Up filter: 3-10x faster than default, up to a tenth larger), default (the "
                   "editor's bytes) or best (libdeflate's strongest level with and without filters, the smaller kept)")
        ->check(CLI::IsMember({"fast", "default", "best"}))
        ->capture_default_str();
    app.add_flag("-q,--quiet", r.quiet, "No progress or summary on standard error");
    app.add_option("--library", r.library, "The library's shared object (default: beside aseflatten, then the build tree)");
    // Animations
    app.add_flag("--animated", r.animatedPng, "With -o NAME.png: one animated PNG of the frames instead of a PNG per frame");
    app.add_option("--dithering-algorithm", text.dithering,
                   "How colours a GIF frame or an indexed PNG cannot hold are shown: none (nearest colour, the default) "
                   "or ordered")
        ->check(CLI::IsMember({"none", "ordered"}));
    app.add_flag("--watch", r.watch,
                 "After the export, export again each time an input is saved (a line with the time each); a save "
                 "that cannot be read keeps the previous outputs. Ctrl-C ends");
    app.add_flag("--export-tileset", r.exportTileset,
                 "The --sheet holds the tiles of the drawn tilemap layers' tilesets (a row each, wrapped at "
                 "--sheet-columns) instead of the frames; --data describes each tile and tileset");
    app.add_option("--max-file-bytes", r.limits.maxFileBytes, "Largest input file")->capture_default_str();
    app.add_option("--max-canvas-pixels", r.limits.maxCanvasPixels, "Largest canvas (width x height)")->capture_default_str();
    app.add_option("--max-cel-pixels", r.limits.maxCelPixels, "Largest cel or tileset image")->capture_default_str();
    app.add_option("--max-decompressed-bytes", r.limits.maxDecompressedBytes, "Inflated cel and tileset bytes held at once (one stream, or the frames in flight together)")->capture_default_str();
    app.add_option("--max-group-depth", r.limits.maxGroupDepth, "Deepest nesting of groups")->capture_default_str();
    app.add_option("--max-work", r.limits.maxWorkPixels, flatten::kMaxWorkHelp)->capture_default_str();
    app.add_option("--max-memory", r.maxMemory,
                   "Bytes the frames in flight and the sheets may take; more jobs than fit are not run (default: a "
                   "quarter of the memory available)");
    // Cuts, dry runs and detail, as the editor spells them.
    app.add_option("--crop", r.crop, "Cut every image to X,Y,WIDTH,HEIGHT of the canvas (outside it: clear)");
    app.add_option("--slice", r.slice, "Cut every image to this slice's bounds at its frame");
    app.add_flag("--split-slices", r.splitSlices, "One output (or run of sheet frames) per slice, named by {slice}");
    app.add_flag("--split-grid", r.splitGrid, "One output (or run of sheet frames) per cell of the sprite's grid ({slice}: COLUMN_ROW)");
    app.add_flag("-p,--preview", r.preview, "Print every output the run would write, and write nothing");
    app.add_flag("-v,--verbose", text.verbose, "Say on standard error what is read, planned and written");
    app.add_flag("--debug", text.debug, "--verbose, and every image rendered");
}

void DeclareLayoutOptions(CLI::App& app, flatten::LayoutOptions& l) {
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
    app.add_option("--scale", l.scale, "Whole-pixel scale 1-16 of frames, sheets and JSON rectangles");
}

std::string OptionSuggestion(const CLI::App& app, const std::string& unknown) {
    const std::string given = unknown.substr(0, unknown.find('='));
    std::vector<std::string> known;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
        for (const std::string& name : option->get_snames()) known.push_back("-" + name);
    }
    std::string text;
    const std::vector<std::string> nearest = asefile::NearestNames(given, known);
    for (size_t i = 0; i < nearest.size(); ++i) text += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + nearest[i];
    return text;
}

void FinishRequest(flatten::ExportRequest& r, const ParsedText& text) {
    if (!text.format.empty()) {
        r.formatGiven = true;
        if (text.format == "json-hash") r.format = flatten::DataFormat::JsonHash;
        else if (text.format == "json-array") r.format = flatten::DataFormat::JsonArray;
        else if (text.format == "json" && r.list) r.listJson = true;
        else
            throw flatten::UsageError("--format " + text.format + ": expected json-hash or json-array (json with --list)");
    }
    if (!text.colorMode.empty()) {
        if (text.colorMode == "rgb") r.colorMode = flatten::ColorMode::Rgb;
        else if (text.colorMode == "indexed") r.colorMode = flatten::ColorMode::Indexed;
        else if (text.colorMode == "grayscale") r.colorMode = flatten::ColorMode::Grayscale;
        else throw flatten::UsageError("--color-mode " + text.colorMode + ": expected rgb, indexed or grayscale");
    }
    if (!r.palette.empty() && r.colorMode != flatten::ColorMode::Indexed)
        throw flatten::UsageError("--palette sets the colours of indexed outputs: add --color-mode indexed");
    r.writesData = text.data && text.data->count() > 0;
    r.dithering = text.dithering == "ordered" ? flatten::Dithering::Ordered : flatten::Dithering::None;
    r.verbosity = text.debug ? 2 : text.verbose ? 1 : 0;
    if (!r.slice.empty() && r.splitGrid) throw flatten::UsageError("--slice and --split-grid: choose one way of cutting");
    if (text.saturation && text.saturation->count() > 0 && r.pixels == flatten::PixelSource::Importer)
        throw flatten::UsageError("--saturation-rule: chooses how the editor's pixels are made; --pixels importer has its own");
}

}  // namespace aseflatten
