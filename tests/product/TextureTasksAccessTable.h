#pragma once
// Every low-bit pattern of a handle's version (8) against every low-bit pattern of its word
// (8), for each array a texture task checks in batches: the whole host-call sequence and the
// bytes must be those of the per-element rule (each read makes the read test and calls
// CheckRead when it fails, each write the write test and CheckWrite). The check services
// allow, so every due call is made and the call runs to its end. Written once against a set
// of entry functions, so it runs on the shared object and on the hosted build alike.
#include <cstdio>
#include <functional>
#include <string>

#include "TextureTasksTestSupport.h"

namespace access_table {

using namespace texture_tasks_test;
using korro::AtomicSafetyHandle;

// The entries the table calls; pointers as the exported entries take them.
struct TextureEntries {
    std::function<void(NativeArray*, float)> addOpacity;
    std::function<void(NativeArray*, int2*)> flipTextureY;
    std::function<void(NativeArray*, NativeArray*, NativeArray*, MergeOutput*)> mergeTextures;
    std::function<void(NativeArray*, RectInt*)> getCombinedRect;
    std::function<void()> bind;  // binds the library again to the host's (overridden) services
};

// A handle's low bits: the version's and the word's. Above bit 2 they agree.
struct Bits {
    uint32_t version = 0, word = 0;
};

inline std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// The fast tests as the rule states them.
inline bool ReadPasses(const AtomicSafetyHandle& h) { return h.version == (*h.versionCell & ~6u); }
inline bool WritePasses(const AtomicSafetyHandle& h) { return h.version == (*h.versionCell & ~5u); }
inline bool Valid(const AtomicSafetyHandle& h) { return h.version == (*h.versionCell & ~7u); }

inline void Shape(AtomicSafetyHandle& handle, Bits bits) {
    const uint32_t base = handle.version & ~7u;
    handle.version = base | bits.version;
    host::SetVersionWord(handle, base | bits.word);
}

// The bits every handle the host creates for the library gets, until changed.
inline Bits& CreatedBits() {
    static Bits bits;
    return bits;
}
inline AtomicSafetyHandle& LastCreated() {
    static AtomicSafetyHandle handle{};
    return handle;
}
inline void CreateShaped(AtomicSafetyHandle* handle) {
    host::recorded::CreateInjected(handle);
    Shape(*handle, CreatedBits());
    LastCreated() = *handle;
}

// One host call: the service, the version of the handle a handle service got, the size
// MallocTracked was asked for.
struct Call {
    Service service{};
    uint32_t version = 0;
    int64_t size = 0;
    bool operator==(const Call&) const = default;
};
inline Call HandleCall(Service service, const AtomicSafetyHandle& handle) { return Call{service, handle.version, 0}; }
inline std::string Describe(const Call& call) {
    return std::string(host::ShortServiceName(call.service)) + " v" + Hex(call.version) + " " + std::to_string(call.size);
}

inline std::vector<Call> RecordedCalls() {
    std::vector<Call> calls;
    for (const host::ServiceCall& call : host::RecordedCalls()) {
        switch (call.service) {
            case Service::CheckRead:
            case Service::CheckWrite:
            case Service::CheckDeallocate:
            case Service::IsTempMemoryHandle:
            case Service::Release: calls.push_back(HandleCall(call.service, call.handle)); break;
            case Service::MallocTracked: calls.push_back(Call{call.service, 0, call.size}); break;
            default: calls.push_back(Call{call.service});
        }
    }
    return calls;
}

// What the per-element rule makes of one read and of one write of an array: the call due
// when its test fails, else nothing. Taken while the word is as the call will see it.
struct Due {
    explicit Due(const AtomicSafetyHandle& h)
        : read(ReadPasses(h) ? 0u : 1u, HandleCall(Service::CheckRead, h)),
          write(WritePasses(h) ? 0u : 1u, HandleCall(Service::CheckWrite, h)) {}
    std::vector<Call> read, write;  // the call, or none
};
inline void Add(std::vector<Call>& calls, const std::vector<Call>& due) { calls.insert(calls.end(), due.begin(), due.end()); }
inline void ExpectCreate(std::vector<Call>& calls, int32_t pixels) {
    calls.push_back(Call{Service::MallocTracked, 0, int64_t(pixels) * 4});
    calls.push_back(Call{Service::CreateHandle});
    calls.push_back(Call{Service::IsExecutingJob});
}

struct Row {
    std::vector<Call> calls;
    std::vector<Color32> pixels;
    RectInt rect{};
    bool operator==(const Row&) const = default;
};

class AccessTable {
public:
    AccessTable(TextureEntries entries, std::string where) : entries_(std::move(entries)), where_(std::move(where)) {}

    // Sizes of the calls; 0 leaves a path out.
    struct Sizes {
        int32_t opacityPixels = 0;
        int32_t flipWidth = 0, flipHeight = 0;
        int32_t mergeSide = 0;
        bool combinedRect = false;
    };

    // All 64 rows of each path; a failing row names the path and both patterns.
    void Run(const Sizes& sizes) {
        host::SetReadCheckAnswer(host::CheckAnswer::Allow);
        host::SetWriteCheckAnswer(host::CheckAnswer::Allow);
        host::OverrideAnswer(host::ServiceName(int(Service::CreateHandle)), reinterpret_cast<void*>(&CreateShaped));
        entries_.bind();
        for (uint32_t v = 0; v < 8; ++v)
            for (uint32_t w = 0; w < 8; ++w) {
                const Bits bits{v, w};
                if (sizes.opacityPixels) AddOpacityRow(sizes.opacityPixels, bits);
                if (sizes.flipWidth) {
                    FlipRow(sizes.flipWidth, sizes.flipHeight, bits, Bits{});
                    FlipRow(sizes.flipWidth, sizes.flipHeight, Bits{}, bits);
                }
                if (sizes.mergeSide) {
                    for (int array = 0; array < 4; ++array) MergeRow(sizes.mergeSide, array, bits, false);
                    MergeRow(sizes.mergeSide, 3, bits, true);
                }
                if (sizes.combinedRect) CombinedRectRow(bits);
            }
    }

private:
    void Compare(const std::string& path, Bits bits, const Row& expected, const Row& actual) {
        if (expected == actual) return;
        size_t k = 0;
        while (k < expected.calls.size() && k < actual.calls.size() && expected.calls[k] == actual.calls[k]) ++k;
        ADD_FAILURE() << where_ << ", " << path << ", version bits " << bits.version << ", word bits " << bits.word << ": "
                      << actual.calls.size() << " host calls, " << expected.calls.size() << " due; first difference at " << k
                      << " (" << (k < expected.calls.size() ? Describe(expected.calls[k]) : "end") << " due, "
                      << (k < actual.calls.size() ? Describe(actual.calls[k]) : "end") << " made); pixels "
                      << (expected.pixels == actual.pixels ? "same" : "differ") << ", rect "
                      << (expected.rect == actual.rect ? "same" : "differs");
    }

    template <class Task>
    static std::vector<Call> Recorded(Task task) {
        host::StartRecording();
        task();
        host::StopRecording();
        return RecordedCalls();
    }

    void AddOpacityRow(int32_t pixels, Bits bits) {
        constexpr float kOpacity = 0.7f;
        Random random{uint64_t(pixels)};
        std::vector<Color32> before(static_cast<size_t>(pixels));
        for (Color32& p : before) p = random.Pixel();
        HostArray<Color32> texture(before);
        Shape(texture.record().safety, bits);
        Row expected;
        const Due due(texture.handle());
        for (Color32 p : before) {
            Add(expected.calls, due.read);
            const float product = float(p.a) * kOpacity;
            p.a = product > 255.0f ? 255 : uint8_t(product);
            Add(expected.calls, due.write);
            expected.pixels.push_back(p);
        }
        Row actual;
        actual.calls = Recorded([&] { entries_.addOpacity(texture.get(), kOpacity); });
        actual.pixels = texture.values();
        Compare("AddOpacity of " + std::to_string(pixels) + " pixels", bits, expected, actual);
    }

    // The old array's bits, then the new one's.
    void FlipRow(int32_t width, int32_t height, Bits oldBits, Bits newBits) {
        Random random{uint64_t(width * height)};
        std::vector<Color32> before(size_t(width * height));
        for (Color32& p : before) p = random.Pixel();
        HostArray<Color32> texture(before);
        Shape(texture.record().safety, oldBits);
        const AtomicSafetyHandle old = texture.handle();
        CreatedBits() = newBits;

        const Due oldDue(old);
        const bool disposed = Valid(old);
        Row actual;
        int2 size{width, height};
        actual.calls = Recorded([&] { entries_.flipTextureY(texture.get(), &size); });
        actual.pixels = texture.values();

        Row expected;
        ExpectCreate(expected.calls, width * height);
        const Due newDue(LastCreated());
        for (int32_t r = 0; r < height; ++r)
            for (int32_t c = 0; c < width; ++c) {
                Add(expected.calls, oldDue.read);
                Add(expected.calls, newDue.write);
                expected.pixels.push_back(before[size_t((height - 1 - r) * width + c)]);
            }
        if (disposed) {
            expected.calls.push_back(Call{Service::IsDefaultValue});
            for (Service s : {Service::CheckDeallocate, Service::IsTempMemoryHandle, Service::Release})
                expected.calls.push_back(HandleCall(s, old));
            expected.calls.push_back(Call{Service::FreeTracked});
        }
        CreatedBits() = Bits{};
        const bool oldVaries = oldBits.version || oldBits.word;
        Compare(std::string("FlipTextureY, ") + (oldVaries ? "old" : "new") + " array", oldVaries ? oldBits : newBits, expected,
                actual);
    }

    // Array 0 textures, 1 blend modes, 2 sizes, 3 the merged image. withdrawn: the blend
    // modes' read access is withdrawn too, which takes the merge layer by layer.
    void MergeRow(int32_t side, int array, Bits bits, bool withdrawn) {
        Random random{uint64_t(side)};
        const RectInt bottom{0, 0, side, side}, top{side / 4, side / 3, side - side / 4, side - side / 3};
        MergeInputs inputs({{bottom, 0, RandomBlock(random, bottom)}, {top, 1, RandomBlock(random, top)}});
        if (array == 0) Shape(inputs.textures.record().safety, bits);
        if (array == 1) Shape(inputs.modes.record().safety, bits);
        if (array == 2) Shape(inputs.sizes.record().safety, bits);
        if (withdrawn) Shape(inputs.modes.record().safety, Bits{0, 1});
        CreatedBits() = array == 3 ? bits : Bits{};
        const Due t(inputs.textures.handle()), m(inputs.modes.handle()), s(inputs.sizes.handle());

        Row actual;
        MergeOutput output{};
        actual.calls = Recorded(
            [&] { entries_.mergeTextures(inputs.textures.get(), inputs.sizes.get(), inputs.modes.get(), &output); });
        HostArray<Color32> merged = HostArray<Color32>::Adopt(output.texture);
        actual.pixels = merged.values();
        actual.rect = output.rect;
        CreatedBits() = Bits{};

        Row expected;
        for (int i = 0; i < 2; ++i) Add(expected.calls, s.read);
        ExpectCreate(expected.calls, side * side);
        const Due image(LastCreated());
        expected.pixels.assign(size_t(side * side), Color32{0, 0, 0, 0});
        for (const Layer& layer : inputs.layers) {
            Add(expected.calls, t.read);
            Add(expected.calls, m.read);
            for (int field = 0; field < 4; ++field) Add(expected.calls, s.read);
            const BlendEntry entry = EntryForMode(layer.mode);
            for (int32_t r = 0; r < layer.rect.height; ++r)
                for (int32_t c = 0; c < layer.rect.width; ++c) {
                    Color32& pixel = expected.pixels[size_t((layer.rect.y + r) * side + layer.rect.x + c)];
                    Add(expected.calls, image.read);
                    pixel = Blend(entry, pixel, layer.block[size_t((layer.rect.height - 1 - r) * layer.rect.width + c)]);
                    Add(expected.calls, image.write);
                }
        }
        expected.rect = bottom;
        static const char* const kArrays[] = {"textures", "blend modes", "sizes", "merged image"};
        Compare("MergeTextures of " + std::to_string(side) + "², " + kArrays[array] + (withdrawn ? ", layer by layer" : ""), bits,
                expected, actual);
    }

    void CombinedRectRow(Bits bits) {
        const std::vector<RectInt> rects = {{3, 4, 5, 6}, {-2, 7, 1, 1}, {0, 0, 2, 2}, {9, -5, 3, 20}};
        HostArray<RectInt> array(rects);
        Shape(array.record().safety, bits);
        Row expected;
        const Due due(array.handle());
        for (size_t i = 0; i < rects.size(); ++i) Add(expected.calls, due.read);
        expected.rect = RectInt{-2, -5, 14, 20};
        Row actual;
        actual.calls = Recorded([&] { entries_.getCombinedRect(array.get(), &actual.rect); });
        Compare("GetCombinedRect", bits, expected, actual);
    }

    TextureEntries entries_;
    std::string where_;
};

}  // namespace access_table
