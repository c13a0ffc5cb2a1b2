#pragma once
// Shared by the kernel differential tests: the targets this processor runs, the scalar
// blend function of each mode value, and random pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Editor/Tasks/Kernels/Kernels.h"
#include "korro/BlendModes.h"
#include "Editor/Tasks/PixelBlends.h"

namespace kernels_test {

using korro::Color32;
using korro::Kernels::Target;

inline const char* TargetName(Target target) {
    switch (target) {
        case Target::Scalar: return "Scalar";
        case Target::Sse2: return "SSE2";
        case Target::Avx2: return "AVX2";
        case Target::Avx512: return "AVX-512";
    }
    return "?";
}

}  // namespace kernels_test

namespace korro::Kernels {
// Test listings and failures print the target by name.
inline void PrintTo(Target target, std::ostream* os) { *os << kernels_test::TargetName(target); }
}  // namespace korro::Kernels

namespace kernels_test {

// Each vector target is its own case of a kernel suite (".../Avx2"); a target this
// processor lacks is reported as skipped.
inline std::string TargetCaseName(const ::testing::TestParamInfo<Target>& info) {
    switch (info.param) {
        case Target::Scalar: return "Scalar";
        case Target::Sse2: return "Sse2";
        case Target::Avx2: return "Avx2";
        case Target::Avx512: return "Avx512";
    }
    return "Unknown";
}
#define KORRO_EVERY_VECTOR_TARGET(Suite)                                                                       \
    INSTANTIATE_TEST_SUITE_P(Targets, Suite,                                                                   \
                             ::testing::Values(::korro::Kernels::Target::Sse2, ::korro::Kernels::Target::Avx2, \
                                               ::korro::Kernels::Target::Avx512),                              \
                             ::kernels_test::TargetCaseName)

// Call first in SetUp: skips the case when the processor lacks its target.
#define KORRO_SKIP_UNLESS_SUPPORTED(target)             \
    if ((target) > ::korro::Kernels::SupportedTarget()) \
    GTEST_SKIP() << ::kernels_test::TargetName(target) << " path not tested: this processor lacks it"

class VectorTargetTest : public ::testing::TestWithParam<Target> {
protected:
    void SetUp() override { KORRO_SKIP_UNLESS_SUPPORTED(GetParam()); }
    Target target() const { return GetParam(); }
};

// The scalar definition for a mode value; outside the table, Normal.
inline korro::PixelBlends::BlendFunction ScalarBlend(int32_t mode) {
    switch (mode) {
#define KORRO_BLEND_MODE(number, name, ...) \
    case number:                            \
        return &korro::PixelBlends::name;
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE
        default: return &korro::PixelBlends::Normal;
    }
}

// Every mode of the table, and a value on each side of it (both blend as Normal).
inline const std::vector<int32_t>& AllModeValues() {
    static const std::vector<int32_t> modes = [] {
        std::vector<int32_t> values;
        for (int32_t mode = 0; mode < korro::kBlendModeCount; ++mode) values.push_back(mode);
        values.push_back(-1);
        values.push_back(korro::kBlendModeCount);
        return values;
    }();
    return modes;
}

inline std::string Show(Color32 c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a) + ")";
}

// Half opaque, a quarter transparent, a quarter partial alpha; colours uniform.
inline std::vector<Color32> RandomLayerPixels(std::mt19937& rng, size_t count) {
    std::vector<Color32> pixels(count);
    for (Color32& p : pixels) {
        const uint32_t bits = rng();
        const uint32_t kind = rng() & 3;
        const uint8_t alpha = kind < 2 ? 255 : kind == 2 ? 0 : uint8_t(1 + rng() % 254);
        p = Color32{uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), alpha};
    }
    return pixels;
}

// Runs of 1 to 40 pixels of one kind each, the kinds the kernels' short-cuts tell apart:
// clear (all four bytes 0), opaque, alpha 0 with a colour, partial alpha; clear and opaque
// the most, as in pixel art.
inline std::vector<Color32> RunsOfPixelKinds(std::mt19937& rng, size_t count) {
    std::vector<Color32> pixels;
    pixels.reserve(count);
    while (pixels.size() < count) {
        const uint32_t kind = rng() % 8;
        const size_t length = 1 + rng() % 40;
        // A partial run has one alpha, often the nearest to clear or opaque.
        const uint32_t pick = rng() % 4;
        const uint8_t partial = pick == 0 ? 1 : pick == 1 ? 254 : uint8_t(1 + rng() % 254);
        for (size_t k = 0; k < length && pixels.size() < count; ++k) {
            const uint32_t bits = rng();
            Color32 p{uint8_t(bits | 1), uint8_t(bits >> 8), uint8_t(bits >> 16), 0};
            if (kind < 3) p = Color32{0, 0, 0, 0};
            else if (kind < 6) p.a = 255;
            else if (kind == 7) p.a = partial;
            pixels.push_back(p);
        }
    }
    return pixels;
}

}  // namespace kernels_test
