// Flattens frame 0 of an .aseprite file through the installed library (KORRO_PLUGIN, from
// the CMake package or pkg-config), frame by frame and as a whole export, and compares both
// with a reference PNG; exits 0 only when every pixel matches and no host memory is left over.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "asefile/ReadAseFile.h"
#include "flatten/Export.h"
#include "flatten/plan/LayerSelection.h"
#include "flatten/png/Png.h"
#include "flatten/render/FlattenFrame.h"
#include "host/Embedding.h"

namespace {

// What the export says is not checked here: only the file it writes.
struct Quiet : flatten::ExportReport {
    void Line(const std::string&) override {}
    void Print(const std::string&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: flatten_one FILE.aseprite REFERENCE.png\n");
        return 2;
    }
    try {
        host::Library library = host::LoadLibrary(KORRO_PLUGIN);
        library.initialize(host::HostResolver());
        const asefile::Document document = asefile::ReadAseFile(asefile::ReadFileBytes(argv[1]));
        const asefile::RgbaImage image = flatten::FlattenFrame(library, document, 0, flatten::SelectLayers(document, {}));
        const asefile::RgbaImage reference = flatten::ReadPng(argv[2]);
        if (image.width != reference.width || image.height != reference.height || image.pixels != reference.pixels) {
            std::fprintf(stderr, "frame 0 of %s differs from %s\n", argv[1], argv[2]);
            return 1;
        }
        char folder[] = "/tmp/flatten_one_XXXXXX";
        if (!mkdtemp(folder)) throw std::runtime_error("no temporary folder");
        const std::string exportedPath = std::string(folder) + "/exported.png";
        flatten::ExportRequest request;  // aseflatten FILE --frame 0 --pixels importer -o FOLDER/exported.png
        request.inputs = {argv[1]};
        request.output = flatten::NamePattern(exportedPath);
        request.frame = 0;
        request.pixels = flatten::PixelSource::Importer;
        request.library = KORRO_PLUGIN;
        request.quiet = true;
        Quiet quiet;
        flatten::Export(request, quiet);
        const asefile::RgbaImage exported = flatten::ReadPng(exportedPath);
        std::remove(exportedPath.c_str());
        rmdir(folder);
        if (exported.width != reference.width || exported.height != reference.height || exported.pixels != reference.pixels) {
            std::fprintf(stderr, "the export of frame 0 of %s differs from %s\n", argv[1], argv[2]);
            return 1;
        }
        if (!host::LiveBlocks().empty() || !host::AllocatorErrors().empty()) {
            std::fprintf(stderr, "host memory not in order:\n%s%s", host::Describe(host::LiveBlocks()).c_str(),
                         host::Describe(host::AllocatorErrors()).c_str());
            return 1;
        }
        std::printf("%ux%u frame, flattened and exported, identical to %s\n", image.width, image.height, argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flatten_one: %s\n", e.what());
        return 1;
    }
    return 0;
}
