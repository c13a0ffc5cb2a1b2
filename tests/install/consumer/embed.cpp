// Merges two layers through the installed library with the production host alone: the
// embedding example of docs/embedding.md, built and run by the install test.
#include <cstdint>
#include <cstdio>

#include "host/Embedding.h"

int main() {
    // The shared object is a plug-in: pass its path (korro_PLUGIN from the CMake package,
    // `pkg-config --variable=plugin korro`, or host::DefaultLibraryPath()).
    host::Library lib = host::LoadLibrary(KORRO_PLUGIN);
    lib.initialize(host::HostResolver());  // binds the 13 services; once per process

    using korro::Color32;
    // Each block's rows run from the layer's highest y down.
    host::HostArray<Color32> bottom{{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {9, 9, 9, 255}};
    host::HostArray<Color32> top{{128, 128, 128, 255}};
    host::HostArray<uint64_t> textures{uint64_t(uintptr_t(bottom.data())), uint64_t(uintptr_t(top.data()))};
    host::HostArray<korro::RectInt> sizes{{0, 0, 2, 2}, {1, 1, 1, 1}};
    host::HostArray<int32_t> modes{0 /* Normal */, 1 /* Multiply */};
    korro::MergeOutput output{};
    try {
        lib.TextureTasks.MergeTextures(textures.get(), sizes.get(), modes.get(), &output);
    } catch (const host::AbortException& e) {  // the library refused: its exception type and text
        std::fprintf(stderr, "%s: %s\n", e.typeName.c_str(), e.message.c_str());
        return 1;
    } catch (const host::HostSafetyException& e) {  // a safety handle forbade an access
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // The merged image is the caller's; adopted, it is freed at the end of the scope.
    host::HostArray<Color32> merged = host::HostArray<Color32>::Adopt(output.texture);
    std::printf("rect (%d, %d, %d, %d)\n", output.rect.x, output.rect.y, output.rect.width, output.rect.height);
    for (const Color32& p : merged.values()) std::printf("%3d %3d %3d %3d\n", p.r, p.g, p.b, p.a);
}
