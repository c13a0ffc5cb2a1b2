// An import replayed: the library calls that flattening every frame of the shared sample
// files makes (AddOpacity per faded cel, one MergeTextures per frame and per group merged
// apart, FlipTextureY, the disposals), recorded once through the real flattener and then
// replayed as they came, in frames per second. Through the shared object, and with the same
// calls on the hosted build forced onto each path, so the difference is the per-call choice
// of target. Each replayed frame also copies its cels into their blocks first, as the
// flattener does when it clips them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>

#include "Editor/Tasks/Kernels/Kernels.h"
#include "flatten/plan/LayerSelection.h"
#include "asefile/ReadAseFile.h"
#include "bench/BenchInputs.h"
#include "bench/MergeCalls.h"
#include "bench/Registry.h"
#include "entry/Entries.h"
#include "flatten/render/FlattenFrame.h"

namespace bench {

namespace {

using korro::Kernels::Target;

// The arguments of one merge. Blocks are kept as indices into the owning frame's blocks, because
// the addresses seen while recording belong to the flattener's run and mean nothing in a replay.
struct Merge {
    std::vector<int> blocks;  // per texture
    // Empty until Frames() has built the frame's blocks, then the address of each one listed
    // above, in the same order.
    host::HostArray<uint64_t> textures;
    host::HostArray<RectInt> sizes;
    host::HostArray<int32_t> modes;
};
// One call in recorded order. A Flip uses only size, since it works on the output of the merge
// before it.
struct Call {
    enum Kind { Opacity, MergeCall, Flip } kind;
    int index;  // Opacity: block; MergeCall: merge
    float opacity;
    korro::int2 size;
};
// cels[i] and blocks[i] stand for the same block: the first keeps the recorded pixels, the second
// is the working copy handed to the calls and refilled before each replay of the frame.
struct Frame {
    std::vector<std::vector<Color32>> cels;  // each block's pixels before the frame's calls
    std::vector<host::HostArray<Color32>> blocks;
    std::vector<Merge> merges;
    std::vector<Call> calls;
};

// Filled while the flattener runs through the recording entries.
struct Recording {
    std::vector<Frame> frames;
    std::map<const void*, int> blockOf;  // this frame's blocks by address
    host::Library real;
};
// The recording entries are plain functions without a context argument, so they find their
// recording here. It is set only while Frames() records.
Recording* recording = nullptr;

// Numbers addresses by first appearance within the current frame: two new ones get 0 and 1, and
// the first one seen again gets 0. Pixels are copied only at that first appearance, so a cel that
// is faded and then merged is stored once, as it was before the fade.
int BlockAt(const void* address, int32_t length) {
    auto [at, added] = recording->blockOf.emplace(address, int(recording->frames.back().cels.size()));
    if (added) {
        const Color32* pixels = static_cast<const Color32*>(address);
        recording->frames.back().cels.emplace_back(pixels, pixels + length);
    }
    return at->second;
}

void RecordAddOpacity(NativeArray* texture, float opacity) {
    // Has to come before the real call, so that the copy holds the pixels without the opacity
    // applied.
    const int block = BlockAt(texture->buffer, texture->length);
    recording->frames.back().calls.push_back(Call{Call::Opacity, block, opacity, {}});
    recording->real.TextureTasks.AddOpacity(texture, opacity);
}

void RecordMergeTextures(NativeArray* textures, NativeArray* sizes, NativeArray* modes, MergeOutput* output) {
    Frame& frame = recording->frames.back();
    Merge merge;
    const std::vector<uint64_t> addresses = host::Elements<uint64_t>(*textures);
    const std::vector<RectInt> rects = host::Elements<RectInt>(*sizes);
    for (size_t i = 0; i < addresses.size(); ++i)
        merge.blocks.push_back(BlockAt(reinterpret_cast<const void*>(addresses[i]), rects[i].width * rects[i].height));
    merge.sizes = host::HostArray<RectInt>(rects);
    merge.modes = host::HostArray<int32_t>(host::Elements<int32_t>(*modes));
    // The index is read before the push below, so a frame's first merge is 0.
    frame.calls.push_back(Call{Call::MergeCall, int(frame.merges.size()), 0.0f, {}});
    frame.merges.push_back(std::move(merge));
    recording->real.TextureTasks.MergeTextures(textures, sizes, modes, output);
}

void RecordFlipTextureY(NativeArray* texture, korro::int2* size) {
    recording->frames.back().calls.push_back(Call{Call::Flip, 0, 0.0f, *size});
    recording->real.TextureTasks.FlipTextureY(texture, size);
}

// Records on the first call and returns the same frames afterwards. The three replaced entries
// note their arguments and pass the call on to the real library, so the flattener still gets real
// results to work with.
const std::vector<Frame>& Frames() {
    static std::vector<Frame> frames;
    static bool recorded = false;
    if (recorded) return frames;
    recorded = true;
    Recording r;
    r.real = Library();
    host::Library recorder = r.real;
    recorder.TextureTasks.AddOpacity = &RecordAddOpacity;
    recorder.TextureTasks.MergeTextures = &RecordMergeTextures;
    recorder.TextureTasks.FlipTextureY = &RecordFlipTextureY;
    recording = &r;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(KORRO_BENCH_SAMPLES_DIR))
        if (entry.path().extension() == ".aseprite") files.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the replay order the same between runs.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const asefile::Document document = asefile::ReadAseFile(asefile::ReadFileBytes(file.string()));
        const std::vector<bool> drawn = flatten::SelectLayers(document, {});
        for (size_t f = 0; f < document.frames.size(); ++f) {
            r.frames.emplace_back();
            // A new frame may be given addresses that an earlier one freed, and a stale entry
            // would return an index into the wrong frame.
            r.blockOf.clear();
            flatten::FlattenFrame(recorder, document, f, drawn);
        }
    }
    recording = nullptr;
    frames = std::move(r.frames);
    for (Frame& frame : frames) {
        for (const auto& cel : frame.cels) frame.blocks.emplace_back(cel);
        // Addresses are taken only once all the frame's blocks exist. A merge with blocks {0, 2}
        // gets the addresses of blocks[0] and blocks[2].
        for (Merge& merge : frame.merges) {
            merge.textures = host::HostArray<uint64_t>(int32_t(merge.blocks.size()));
            for (size_t i = 0; i < merge.blocks.size(); ++i)
                merge.textures[int32_t(i)] = uint64_t(uintptr_t(frame.blocks[size_t(merge.blocks[i])].data()));
        }
    }
    return frames;
}

// Does nothing without a buffer, and empties the array after freeing it, so a second call on the
// same array is harmless.
void HandBack(korro::NativeArray& array) {
    if (!array.buffer) return;
    host::ReleaseInjected(&array.safety);
    host::FreeTracked(array.buffer, array.allocator);
    array = korro::NativeArray{};
}

void ReplayFrames(benchmark::State& state, const host::Library& lib) {
    // The first call does the recording, which must stay outside the timed loop.
    const std::vector<Frame>& frames = Frames();
    for (auto _ : state) {
        for (const Frame& constFrame : frames) {
            // The entries take mutable arrays; the frames themselves are not const, only the
            // reference to them is.
            Frame& frame = const_cast<Frame&>(constFrame);
            for (size_t b = 0; b < frame.blocks.size(); ++b)
                std::memcpy(frame.blocks[b].data(), frame.cels[b].data(), frame.cels[b].size() * sizeof(Color32));
            korro::MergeOutput output{};
            for (Call& call : frame.calls) {
                switch (call.kind) {
                    case Call::Opacity: lib.TextureTasks.AddOpacity(frame.blocks[size_t(call.index)].get(), call.opacity); break;
                    case Call::MergeCall: {
                        // Each merge writes to the same output, so the previous image goes first.
                        // With two merges in a frame, this skips the empty output, then frees the
                        // first image, and the call after the loop frees the second.
                        HandBack(output.texture);
                        Merge& merge = frame.merges[size_t(call.index)];
                        lib.TextureTasks.MergeTextures(merge.textures.get(), merge.sizes.get(), merge.modes.get(), &output);
                        break;
                    }
                    case Call::Flip: lib.TextureTasks.FlipTextureY(&output.texture, &call.size); break;
                }
            }
            HandBack(output.texture);
        }
    }
    // One item is one frame: 10 iterations over 60 frames count as 600, which gives the rate in
    // frames per second.
    state.SetItemsProcessed(state.iterations() * int64_t(frames.size()));
    state.counters["frames"] = double(frames.size());
}

void ReplayThroughLibrary(benchmark::State& state) { ReplayFrames(state, Library()); }

void ReplayHostedForced(benchmark::State& state, Target target) {
    // Relies on Target's values being ordered, with a path above the supported one unable to run
    // here.
    if (target > korro::Kernels::SupportedTarget()) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    BindHosted();
    // A copy of the table, so the replaced entries do not reach the other benchmarks.
    host::Library hosted = Library();
    hosted.TextureTasks.AddOpacity = &korro_Entry_TextureTasks_AddOpacity;
    hosted.TextureTasks.MergeTextures = &korro_Entry_TextureTasks_MergeTextures;
    hosted.TextureTasks.FlipTextureY = &korro_Entry_TextureTasks_FlipTextureY;
    korro::Kernels::ForceTarget(target);
    ReplayFrames(state, hosted);
    // The forced path outlasts the call that sets it, so it is lifted here for whatever runs next.
    korro::Kernels::StopForcingTarget();
}

}  // namespace

void RegisterReplayBenchmarks() {
    // Without the folder nothing is registered, as listing it in Frames() would throw.
    if (!std::filesystem::is_directory(KORRO_BENCH_SAMPLES_DIR)) return;
    benchmark::RegisterBenchmark("replay/so/samples", ReplayThroughLibrary)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(MinTime())
        ->UseRealTime();
    for (Target target : {Target::Sse2, Target::Avx2, Target::Avx512})
        benchmark::RegisterBenchmark(("replay/" + std::string(PathName(target)) + "/samples").c_str(), ReplayHostedForced, target)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(MinTime())
            ->UseRealTime();
}

}  // namespace bench
