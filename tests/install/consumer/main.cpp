// Flattens frame 0 of an .aseprite file through the installed library (KORRO_PLUGIN, from
// the CMake package or pkg-config) and compares it with a reference PNG; exits 0 only when
// every pixel matches and no host memory is left over.
#include <cstdio>
#include <exception>

#include "flatten/plan/LayerSelection.h"
#include "asefile/ReadAseFile.h"
#include "flatten/render/FlattenFrame.h"
#include "flatten/png/Png.h"
#include "host/Embedding.h"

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
        if (!host::LiveBlocks().empty() || !host::AllocatorErrors().empty()) {
            std::fprintf(stderr, "host memory not in order:\n%s%s", host::Describe(host::LiveBlocks()).c_str(),
                         host::Describe(host::AllocatorErrors()).c_str());
            return 1;
        }
        std::printf("%ux%u frame identical to %s\n", image.width, image.height, argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flatten_one: %s\n", e.what());
        return 1;
    }
    return 0;
}
