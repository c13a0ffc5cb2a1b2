// The large file the flattener benchmarks render: layers in mixed modes and opacities over
// gradients with a little noise; four distinct cels per layer, the other frames linked to
// them (the rendering work of every frame, in a small file).
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "asefile/writer/AseWriter.h"

// Where a linked cel stands: moved on as the distinct cels move, or where its source stands.
enum class LinkedCelPlace { Moved, AtSource };

inline asefile::writer::DocumentSpec MixedLayersAnimation(int size, int layers, int frames, LinkedCelPlace linked) {
    using namespace asefile::writer;
    std::mt19937 random(42);
    DocumentSpec d;
    d.width = d.height = uint16_t(size);
    for (int l = 0; l < layers; ++l) {
        LayerSpec layer;
        layer.name = "layer " + std::to_string(l);
        layer.blendMode = uint16_t((l * 5) % 19);
        layer.opacity = uint8_t(255 - 16 * l);
        d.layers.push_back(layer);
    }
    for (int f = 0; f < frames; ++f) {
        FrameSpec frame;
        for (int l = 0; l < layers; ++l) {
            CelSpec cel;
            cel.layer = uint16_t(l);
            cel.x = int16_t((f * 3 + l) % 17 - 8);
            cel.y = int16_t((f * 5 + l) % 13 - 6);
            cel.opacity = uint8_t(160 + (f + l) % 96);
            if (f >= 4) {
                cel.type = asefile::CelType::Linked;
                cel.linkedFrame = uint16_t(f % 4);
                if (linked == LinkedCelPlace::AtSource) {
                    cel.x = int16_t(((f % 4) * 3 + l) % 17 - 8);
                    cel.y = int16_t(((f % 4) * 5 + l) % 13 - 6);
                }
            } else {
                cel.width = cel.height = uint16_t(size);
                cel.pixels.resize(size_t(size) * size * 4);
                for (size_t i = 0; i < cel.pixels.size(); i += 4) {
                    const size_t p = i / 4, x = p % size_t(size), y = p / size_t(size);
                    const uint32_t noise = uint32_t(random());
                    cel.pixels[i] = uint8_t(x + l * 31 + (noise & 15));
                    cel.pixels[i + 1] = uint8_t(y + f * 17 + ((noise >> 4) & 15));
                    cel.pixels[i + 2] = uint8_t((x ^ y) + l * 7);
                    cel.pixels[i + 3] = uint8_t(((x + y + l * 40) & 255) | ((noise >> 8) & 7));
                }
            }
            frame.cels.push_back(cel);
        }
        d.frames.push_back(frame);
    }
    return d;
}
