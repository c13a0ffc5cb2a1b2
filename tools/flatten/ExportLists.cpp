/*
 * Prints the lists a request asks for through the run's report: first whole documents, as text or
 * JSON, then the names of layers, tags and slices, input by input.
 */
#include "flatten/json/DocumentJson.h"
#include "flatten/ExportRun.h"
#include "flatten/lists/ListDocument.h"
#include "flatten/lists/NameLists.h"

namespace flatten {

void PrintLists(ExportRun& run, const std::vector<Source>& sources) {
    const ExportRequest& r = run.request;
    if (r.list) {
        if (!r.listJson) {
            for (const flatten::Source& s : sources) run.report.Print(flatten::ListDocument(s.document, s.path));
        } else {
            // One input gives a bare JSON document, while several are wrapped in one array, so the
            // printed text stays a single JSON value either way.
            std::string text = sources.size() == 1 ? "" : "[";
            for (size_t i = 0; i < sources.size(); ++i) {
                flatten::DocumentJsonText doc = flatten::DocumentJson(sources[i].document, sources[i].path);
                run.WarnAboutNames(doc.replacedBadUtf8);
                text += (i ? ",\n" : "") + doc.text;
            }
            text += sources.size() == 1 ? "\n" : "]\n";
            run.report.Print(text);
        }
    }
    if (r.writesData && r.WritesSheet()) return;  // the names go into the JSON instead
    for (const flatten::Source& s : sources) {
        // The hierarchy takes precedence: when both layer lists are asked for, the plain one is
        // not printed.
        if (r.listLayerHierarchy) run.report.Print(flatten::LayerHierarchyList(s.document, r.allLayers));
        else if (r.listLayers) run.report.Print(flatten::LayerNameList(s.document, r.allLayers));
        if (r.listTags) run.report.Print(flatten::TagNameList(s.document));
        if (r.listSlices) run.report.Print(flatten::SliceNameList(s.document));
    }
}

}  // namespace flatten
