#pragma once
// Every kind of entry from many threads at once. Each worker owns its arrays (merge output,
// opacity and flip images, blend results) and shares read-only inputs with the others (layer
// blocks, textureSizes, blendModes, textures, a rectangle array, pixel pairs). Meanwhile a
// controller thread withdraws and restores read and write access on the shared arrays and
// on each worker's opacity image, so the library's fast tests fail at random moments and
// the calls go through the host's check services, told to allow. Every result is compared
// with a single-threaded run of the same calls before the threads start.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "korro/BlendModes.h"
#include "host/testing/Host.h"

namespace stress {

using host::HostArray;
using korro::Color32;
using korro::int2;
using korro::MergeOutput;
using korro::NativeArray;
using korro::RectInt;

using BlendEntry = void (*)(Color32*, Color32*, Color32*);

// The entries under test, as pointers with the entry signatures, so the same driver runs on
// the shared object and on the hosted build.
struct Entries {
    BlendEntry blends[korro::kBlendModeCount];
    uint8_t (*byteHelpers[3])(uint8_t, uint8_t);
    void (*MergeTextures)(NativeArray*, NativeArray*, NativeArray*, MergeOutput*);
    void (*GetCombinedRect)(NativeArray*, RectInt*);
    void (*FitRectInsideRect)(RectInt*, RectInt*);
    void (*FlipTextureY)(NativeArray*, int2*);
    void (*AddOpacity)(NativeArray*, float);
};

struct Settings {
    int threads = 8;
    int iterations = 100;  // per worker
};

inline uint32_t NextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 16);
}

inline std::vector<Color32> RandomPixels(size_t count, uint64_t& state) {
    std::vector<Color32> pixels(count);
    for (Color32& p : pixels) {
        uint32_t v = NextRandom(state);
        p = Color32{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
    return pixels;
}

// Read-only inputs shared by every worker.
struct SharedInputs {
    static constexpr int kLayers = 5;
    std::vector<std::vector<Color32>> blocks;
    HostArray<const void*> textures;
    HostArray<RectInt> textureSizes;
    HostArray<int32_t> blendModes;
    HostArray<RectInt> rects;
    std::vector<Color32> pairs;  // prev, in, prev, in, ...
    std::vector<Color32> image;  // source of the flip and opacity images
    int2 imageSize{24, 20};

    SharedInputs() {
        uint64_t seed = 0x5eed;
        const RectInt layerRects[kLayers] = {{0, 0, 32, 24}, {5, -3, 20, 20}, {-7, 9, 16, 12}, {12, 4, 25, 9}, {3, 3, 1, 30}};
        const int32_t modes[kLayers] = {0, 12, 9, 6, 15};
        std::vector<const void*> addresses;
        for (const RectInt& rect : layerRects) {
            blocks.push_back(RandomPixels(size_t(rect.width * rect.height), seed));
            addresses.push_back(blocks.back().data());
        }
        textures = HostArray<const void*>(addresses);
        textureSizes = HostArray<RectInt>(std::vector<RectInt>(layerRects, layerRects + kLayers));
        blendModes = HostArray<int32_t>(std::vector<int32_t>(modes, modes + kLayers));
        rects = HostArray<RectInt>({{4, 4, 3, 3}, {-9, 2, 5, 0}, {10, -4, -6, 8}, {0, 0, 40, 2}});
        pairs = RandomPixels(2 * 64, seed);
        image = RandomPixels(size_t(imageSize.x * imageSize.y), seed);
    }

    std::vector<const host::AtomicSafetyHandle*> Handles() const {
        return {&textures.handle(), &textureSizes.handle(), &blendModes.handle(), &rects.handle()};
    }
};

// What one iteration of a worker produces; compared field by field with the reference.
struct Results {
    RectInt mergedRect{};
    std::vector<Color32> merged;
    RectInt combined{};
    RectInt fitted{};
    std::vector<Color32> faded;
    std::vector<Color32> flipped;
    std::vector<Color32> blended;  // every mode x the pairs
    std::vector<uint8_t> bytes;
    std::string restrictedAbort;

    bool operator==(const Results&) const = default;
};

// One worker's own arrays.
struct WorkerArrays {
    HostArray<Color32> opacityImage;
    explicit WorkerArrays(const SharedInputs& inputs) : opacityImage(inputs.image) {}
};

inline Results RunOnce(const Entries& entries, SharedInputs& inputs, WorkerArrays& own) {
    Results results;

    MergeOutput output{};
    entries.MergeTextures(inputs.textures.get(), inputs.textureSizes.get(), inputs.blendModes.get(), &output);
    HostArray<Color32> merged = HostArray<Color32>::Adopt(output.texture);
    results.mergedRect = output.rect;
    results.merged = merged.values();

    entries.GetCombinedRect(inputs.rects.get(), &results.combined);
    RectInt base{10, 0, -4, 1}, fit{2, -5, 1, 1};
    entries.FitRectInsideRect(&base, &fit);
    results.fitted = base;

    // The opacity image is restored in place (its handle stays the one the controller moves).
    std::memcpy(own.opacityImage.data(), inputs.image.data(), inputs.image.size() * sizeof(Color32));
    entries.AddOpacity(own.opacityImage.get(), 0.6f);
    results.faded = own.opacityImage.values();

    HostArray<Color32> flip(inputs.image);
    int2 size = inputs.imageSize;
    entries.FlipTextureY(flip.get(), &size);
    HostArray<Color32> flippedArray = HostArray<Color32>::Adopt(flip.record());
    flip.record() = NativeArray{};  // the library disposed the old array and replaced the record
    results.flipped = flippedArray.values();

    for (BlendEntry blend : entries.blends)
        for (size_t i = 0; i + 1 < inputs.pairs.size(); i += 2) {
            Color32 prev = inputs.pairs[i], in = inputs.pairs[i + 1], out{};
            blend(&prev, &in, &out);
            results.blended.push_back(out);
        }
    for (auto helper : entries.byteHelpers)
        for (size_t i = 0; i + 1 < inputs.pairs.size(); i += 2)
            results.bytes.push_back(helper(inputs.pairs[i].r, inputs.pairs[i + 1].g));

    // An error path from many threads at once: a range narrower than the array.
    HostArray<Color32> narrow(std::vector<Color32>(6, Color32{1, 2, 3, 200}));
    narrow.Restrict(2, 4);
    try {
        entries.AddOpacity(narrow.get(), 0.5f);
    } catch (const host::AbortException& abort) {
        results.restrictedAbort = abort.typeName + ": " + abort.message;
    }
    return results;
}

// Runs settings.threads workers for settings.iterations each against a reference result.
inline void RunConcurrencyStress(const Entries& entries, const Settings& settings) {
    host::SetReadCheckAnswer(host::CheckAnswer::Allow);
    host::SetWriteCheckAnswer(host::CheckAnswer::Allow);
    SharedInputs inputs;
    Results reference;
    {
        WorkerArrays own(inputs);
        reference = RunOnce(entries, inputs, own);
    }
    ASSERT_FALSE(reference.merged.empty());
    ASSERT_FALSE(reference.restrictedAbort.empty());

    std::vector<std::unique_ptr<WorkerArrays>> arrays;
    std::vector<const host::AtomicSafetyHandle*> moved = inputs.Handles();
    for (int t = 0; t < settings.threads; ++t) {
        arrays.push_back(std::make_unique<WorkerArrays>(inputs));
        moved.push_back(&arrays.back()->opacityImage.handle());
    }

    host::StartRecording();  // to count the calls that took the host's check services
    // Workers count their finished iterations; each access phase of the controller lasts
    // until every worker still running has finished one more, so every phase is seen by
    // whole calls on every thread whatever the scheduling (valgrind runs one thread at a
    // time), and its changes land in the middle of other calls.
    const size_t threads = size_t(settings.threads);
    std::vector<std::atomic<long>> progress(threads);
    std::vector<std::atomic<bool>> finished(threads);
    std::atomic<int> running{settings.threads};
    std::atomic<int> cycles{0};
    std::atomic<long> slowPathRounds{0};
    std::vector<int> mismatches(threads, 0);
    std::vector<std::string> failures(threads);
    std::vector<std::thread> workers;
    constexpr int kCycles = 2;
    for (size_t t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            try {
                for (int i = 0; i < settings.iterations || cycles.load() < kCycles; ++i) {
                    if (!(RunOnce(entries, inputs, *arrays[t]) == reference)) ++mismatches[t];
                    progress[t].fetch_add(1);
                }
            } catch (const std::exception& e) {
                failures[t] = e.what();
            }
            finished[t].store(true);
            running.fetch_sub(1);
        });
    }
    // The controller: read withdrawn, write withdrawn, the neutral bit, full access, and a
    // random mix per array, over and over.
    std::thread controller([&] {
        uint64_t seed = 42;
        std::vector<long> seen(threads);
        while (running.load() > 0) {
            for (int phase = 0; phase < 5; ++phase) {
                for (const host::AtomicSafetyHandle* handle : moved) {
                    uint32_t pick = phase < 4 ? uint32_t(phase) : NextRandom(seed) % 4;
                    host::Grant(*handle);
                    if (pick == 0) host::DenyRead(*handle);
                    if (pick == 1) host::DenyWrite(*handle);
                    if (pick == 2) host::SetNeutralBit(*handle);
                }
                // Withdrawn access sends every access to the host; full access lasts longer.
                const long wholeIterations = phase == 3 ? 12 : 1;
                for (size_t t = 0; t < threads; ++t) seen[t] = progress[t].load();
                for (size_t t = 0; t < threads; ++t)
                    while (!finished[t].load() && progress[t].load() <= seen[t] + wholeIterations) std::this_thread::yield();
                slowPathRounds.fetch_add(1);
            }
            cycles.fetch_add(1);
        }
        for (const host::AtomicSafetyHandle* handle : moved) host::Grant(*handle);
    });
    for (std::thread& worker : workers) worker.join();
    controller.join();
    host::StopRecording();
    long slowReads = 0, slowWrites = 0;
    for (const host::ServiceCall& call : host::RecordedCalls()) {
        slowReads += call.service == korro::Service::CheckRead;
        slowWrites += call.service == korro::Service::CheckWrite;
    }
    host::ClearRecordedCalls();

    for (size_t t = 0; t < threads; ++t) {
        EXPECT_EQ(failures[t], "") << "worker " << t;
        EXPECT_EQ(mismatches[t], 0) << "worker " << t << " differed from the single-threaded run";
    }
    EXPECT_GT(slowReads, 0) << "no read went to the host's check while access was withdrawn";
    EXPECT_GT(slowWrites, 0) << "no write went to the host's check while access was withdrawn";
    long total = 0;
    for (const std::atomic<long>& count : progress) total += count.load();
    std::printf(
        "[ stress   ] %d threads, %ld iterations in all (at least %d each); %ld phases of changed access; "
        "%ld reads and %ld writes checked by the host\n",
        settings.threads, total, settings.iterations, slowPathRounds.load(), slowReads, slowWrites);
}

}  // namespace stress
