/*
 * Exports the tilesets used by the drawn tilemap layers, one sheet per input with optional JSON. A
 * first pass over the inputs lays out the sheets, checks the limits and registers the output
 * files, so these errors surface before anything is drawn. A second pass draws, scales and stages
 * each sheet and its JSON. Commit follows once all of them are staged, and the summaries come
 * last.
 */
#include <filesystem>

#include "flatten/plan/EncodeWork.h"
#include "flatten/ExportRun.h"
#include "flatten/render/FrameOutput.h"
#include "flatten/plan/LayerSelection.h"
#include "flatten/Messages.h"
#include "flatten/plan/NamePattern.h"
#include "flatten/output/OutputNames.h"
#include "flatten/output/OutputFiles.h"
#include "flatten/png/PngColorMode.h"
#include "flatten/plan/Resources.h"
#include "flatten/json/SheetJson.h"
#include "flatten/sheets/TilesetSheet.h"

namespace flatten {

// --export-tileset: one sheet (and JSON) of tiles per input instead of the frames.
void ExportTilesets(ExportRun& run, const std::vector<Source>& sources) {
    const ExportRequest& r = run.request;
    flatten::OutputFiles files;
    struct Job {
        size_t source, sheetTarget, dataTarget;
        std::string sheet, data;
        flatten::TilesetSheet layout;
    };
    std::vector<Job> jobs;
    // The string converts to a temporary pattern, which binding to this const reference keeps
    // alive until the function returns.
    const flatten::NamePattern& sheetName = r.sheet;
    const flatten::NamePattern dataName = r.DataToStdout() ? flatten::NamePattern() : r.data;
    for (size_t s = 0; s < sources.size(); ++s) {
        run.About(sources[s].path);
        const asefile::Document& d = sources[s].document;
        const std::vector<size_t> tilesets = flatten::DrawnTilesets(d, flatten::SelectLayers(d, {r.layers, r.ignoredLayers,
                                                                                                 r.allLayers}));
        if (tilesets.empty()) throw flatten::UsageError("--export-tileset: no drawn tilemap layer, so no tileset to export");
        // Only the input path is filled in, so names can differ by input but not by layer, tag or
        // frame.
        flatten::NameContext context;
        context.inputPath = sources[s].path;
        Job job{s,
                0,
                0,
                sheetName.Expand(context),
                r.DataToStdout() ? "-" : dataName.Expand(context),
                flatten::LayOutTilesets(d, tilesets, r.layout.columns)};
        job.layout.scale = r.layout.scale;
        // The layout's width and height are unscaled, so the scale counts twice: 64 x 32 at scale
        // 3 makes 64 * 32 * 9 = 18432 pixels.
        const uint64_t sheetPixels = uint64_t(job.layout.width) * job.layout.height * job.layout.scale * job.layout.scale;
        if (sheetPixels > r.limits.maxCanvasPixels)
            throw asefile::LimitError(asefile::LimitKind::CanvasPixels, "the tileset sheet has", sheetPixels,
                                      r.limits.maxCanvasPixels);
        // An empty layout has zero pixels and passes the limit above, so it needs its own check.
        if (!job.layout.width || !job.layout.height)
            throw flatten::UsageError("--export-tileset: the drawn tilesets have no tile pixels");
        const uint64_t budget = flatten::MemoryBudget(r.maxMemory);
        if (r.writesData && job.layout.tiles * flatten::kTileRecordBytes > budget)
            throw asefile::LimitError(asefile::LimitKind::MemoryBytes,
                                      "the JSON of " + flatten::Counted(job.layout.tiles, "tile") + " needs about",
                                      job.layout.tiles * flatten::kTileRecordBytes, budget);
        // The targets replace the zeros set above. The data target stays 0 without --data, and the
        // second pass skips the JSON before it would be used.
        job.sheetTarget = files.Add("--sheet", job.sheet);
        if (r.writesData) job.dataTarget = files.Add("--data", job.data);
        jobs.push_back(std::move(job));
    }
    // With several inputs the last one's path must not remain the subject of what follows, which
    // concerns them all.
    run.About(sources.size() == 1 ? sources[0].path : "");
    if (r.DataToStdout() && jobs.size() > 1)
        throw flatten::UsageError("--data: " + std::to_string(jobs.size()) + " tileset sheets cannot share standard output");
    files.Prepare(r.inputs);
    const flatten::PngCompression compression = r.pngCompression;
    // Held back until after Commit, so no sheet is announced if a later one fails.
    std::vector<std::string> summaries;
    for (const Job& job : jobs) {
        const asefile::Document& d = sources[job.source].document;
        // Image and JSON live for one turn of the loop, so finished sheets do not pile up here as
        // raw pixels.
        const asefile::RgbaImage image = flatten::ScaledFrame(flatten::DrawTilesets(d, job.layout), job.layout.scale);
        files.Stage(job.sheetTarget, [&](const flatten::ByteSink& sink) { flatten::WriteImage(image, {}, compression, sink); });
        summaries.push_back(flatten::Counted(job.layout.places.size(), "tileset") + ", " +
                            flatten::Counted(job.layout.tiles, "tile") + " -> " + Shown(job.sheet));
        if (!r.writesData) continue;
        bool replaced = false;
        const std::string title = std::filesystem::path(sources[job.source].path).stem().string();
        // The JSON names the sheet relative to the data file. For standard output, "./-" serves as
        // a data path in the current directory.
        const std::string json = flatten::TilesetJson(r, d, title, job.layout,
                                                      flatten::RelativePath(job.sheet, r.DataToStdout() ? "./-" : job.data),
                                                      replaced);
        run.WarnAboutNames(replaced);
        files.Stage(job.dataTarget, std::vector<uint8_t>(json.begin(), json.end()));
    }
    files.Commit();
    if (!r.quiet)
        for (const std::string& summary : summaries) run.Say(run.Who() + summary);
}

}  // namespace flatten
