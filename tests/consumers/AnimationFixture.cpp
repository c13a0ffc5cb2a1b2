// Writes the long sprite the animation test decodes: 179 frames of 40x24 whose backdrop has
// more colours than a GIF palette holds (so GIF frames are quantised), a block moving over
// a clear band, uneven durations (GIF delays must carry the remainder), and tags that play
// forward twice, ping-pong three times and reverse for ever.
#include <cstdio>
#include <string>

#include "asefile/writer/AseWriter.h"

namespace {

using namespace asefile;
using namespace asefile::writer;

DocumentSpec Long() {
    DocumentSpec d;
    d.width = 40;
    d.height = 24;
    LayerSpec backdrop, block;
    backdrop.name = "backdrop";
    block.name = "block";
    d.layers = {backdrop, block};
    static constexpr uint16_t kDurations[] = {16, 33, 70, 120, 45, 17};
    for (int f = 0; f < 179; ++f) {
        FrameSpec frame;
        frame.duration = kDurations[f % 6];
        std::vector<uint8_t> pixels;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 40; ++x)
                pixels.insert(pixels.end(), {uint8_t(x * 6 + f), uint8_t(y * 14), uint8_t((x * y + f * 3) & 0xff), 255});
        frame.cels.push_back(ImageCel(0, 0, 0, 40, 18, pixels));
        frame.cels.push_back(ImageCel(1, int16_t(f % 36), 16, 4, 6, Fill(24, {250, 250, uint8_t(f), 255})));
        d.frames.push_back(frame);
    }
    d.tags = {{0, 9, 0, "twice", {255, 0, 0, 255}, 2},
              {10, 14, 2, "bounce", {0, 255, 0, 255}, 3},
              {15, 178, 1, "rewind", {0, 0, 255, 255}, 0}};
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: animation_fixture FOLDER   (writes long.aseprite)\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/long.aseprite";
    const std::vector<uint8_t> bytes = Write(Long());
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) std::perror(path.c_str());
    return ok ? 0 : 1;
}
