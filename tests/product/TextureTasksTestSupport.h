#pragma once
// Shared pieces of the texture-task tests: printing and comparing rectangles, layer stacks
// laid out as the merge expects them, and checks on recorded host calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "host/testing/HostTest.h"
#include "tests/support/TestSupport.h"

namespace korro {
inline void PrintTo(const RectInt& r, std::ostream* os) {
    *os << '(' << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ')';
}
inline void PrintTo(Service service, std::ostream* os) { *os << host::ShortServiceName(service); }
}  // namespace korro

namespace texture_tasks_test {

using host::HostArray;
using korro::Color32;
using korro::int2;
using korro::MergeOutput;
using korro::NativeArray;
using korro::RectInt;
using korro::Service;

inline constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
inline constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

inline const std::string kRestrictedSentence =
    "ReadWriteBuffers are restricted to only read & write the element at the job index. You can use double "
    "buffering strategies to avoid race conditions due to reading & writing in parallel to the same elements "
    "from a job.";

using test_support::Blend;
using test_support::BlendEntry;
using test_support::Random;

// The blend entry of each mode number, in the order of the file format's numbering; outside
// the table, Normal.
inline BlendEntry EntryForMode(int32_t mode) {
    const auto& pb = host::SharedLibrary().PixelBlends;
    const BlendEntry entries[] = {
#define KORRO_BLEND_MODE(number, name, ...) pb.name,
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE
    };
    return mode >= 0 && mode < korro::kBlendModeCount ? entries[mode] : pb.Normal;
}

// One layer as the editor hands it over: its block rows run from the highest y down.
struct Layer {
    RectInt rect;
    int32_t mode;
    std::vector<Color32> block;  // width * height pixels
};

// A layer block of random pixels for rect, a quarter of them clear and a quarter opaque.
inline std::vector<Color32> RandomBlock(Random& random, const RectInt& rect) {
    std::vector<Color32> block(size_t(rect.width * rect.height));
    for (Color32& p : block) {
        p = random.Pixel();
        const uint64_t pick = random.Next() % 4;
        if (pick == 0) p.a = 0;
        if (pick == 1) p.a = 255;
    }
    return block;
}

// The merge's three input arrays for a stack of layers (first at the bottom). Keeps its own
// copy of the layers, whose blocks the textures array points at.
struct MergeInputs {
    explicit MergeInputs(std::vector<Layer> stack) : layers(std::move(stack)) {
        std::vector<uint64_t> addresses;
        std::vector<RectInt> rects;
        std::vector<int32_t> modes;
        for (const Layer& layer : layers) {
            addresses.push_back(uint64_t(uintptr_t(layer.block.data())));
            rects.push_back(layer.rect);
            modes.push_back(layer.mode);
        }
        textures = HostArray<uint64_t>(addresses);
        sizes = HostArray<RectInt>(rects);
        this->modes = HostArray<int32_t>(modes);
    }

    std::vector<Layer> layers;
    HostArray<uint64_t> textures;
    HostArray<RectInt> sizes;
    HostArray<int32_t> modes;
};

// The output of a merge that succeeded; owns the merged image for the test's lifetime.
struct Merged {
    RectInt rect;
    NativeArray record;
    HostArray<Color32> image;
    std::vector<Color32> pixels() const { return image.values(); }
    Color32 at(int32_t column, int32_t row) const {
        return static_cast<const Color32*>(record.buffer)[size_t(row) * size_t(rect.width) + size_t(column)];
    }
};

inline Merged Merge(MergeInputs& inputs) {
    MergeOutput output{};
    host::SharedLibrary().TextureTasks.MergeTextures(inputs.textures.get(), inputs.sizes.get(), inputs.modes.get(), &output);
    return Merged{output.rect, output.texture, HostArray<Color32>::Adopt(output.texture)};
}

inline Merged Merge(const std::vector<Layer>& layers) {
    MergeInputs inputs(layers);
    return Merge(inputs);
}

// Until the library is bound again, every handle the host creates for it has these bits set
// in its version word (host::kDenyReadBit, ...). HostTest binds normally before each test.
inline uint32_t& CreatedWordBits() {
    static uint32_t bits = 0;
    return bits;
}
inline void CreateWithWordBits(korro::AtomicSafetyHandle* handle) {
    host::recorded::CreateInjected(handle);
    host::SetWordBits(*handle, CreatedWordBits());
}
inline void GuardCreatedHandles(uint32_t bits) {
    CreatedWordBits() = bits;
    host::OverrideAnswer(host::ServiceName(int(Service::CreateHandle)), reinterpret_cast<void*>(&CreateWithWordBits));
    host::SharedLibrary().initialize(host::HostResolver());
}

inline std::vector<Service> Services(std::initializer_list<Service> services) { return services; }

// A MergeOutput filled with a recognisable pattern, to show it was not written.
inline MergeOutput SentinelOutput() {
    MergeOutput output;
    std::memset(&output, 0x5C, sizeof output);
    return output;
}
inline bool IsSentinel(const MergeOutput& output) {
    const MergeOutput sentinel = SentinelOutput();
    return std::memcmp(&output, &sentinel, sizeof output) == 0;
}

}  // namespace texture_tasks_test
