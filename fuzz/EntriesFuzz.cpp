/*
 * Turns a string of fuzzer bytes into one to four calls of library entries and fails on behaviour
 * that departs from the contract. For the combined rectangle, merge, flip and opacity entries, a
 * model runs first on the same arguments, logging the host services it expects in modelCalls. The
 * library then runs, and its outcome, host calls and memory are compared with the model's. The
 * model has to go first, because the flip and opacity entries change their arguments in place.
 * Both sides read the settings in the shared Host() state, so these must stay fixed between the
 * two runs.
 */
#include "fuzz/EntriesFuzz.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Editor/Tasks/Kernels/Kernels.h"
#include "Editor/Tasks/PixelBlends.h"
#include "Runtime/Abort.h"
#include "entry/Entries.h"
#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzInput.h"
#include "tests/support/RectangleModel.h"

// The model below is written from the callers' documented contract, independently of the
// library's sources: rectangle edges, access checks, message texts, creation and disposal.
// Only the per-pixel blend functions are the library's own (their arithmetic is tested
// elsewhere); the fuzzer checks everything around them.

namespace korro::fuzz {

namespace {

constexpr int32_t kMaxLength = 24;         // elements of an input array
constexpr int64_t kMaxLayerPixels = 4096;  // a layer block's width x height
constexpr int kMaxLayers = 8;
constexpr int32_t kMaxImagePixels = 12000;  // flip and opacity images, now and then

// ---------------------------------------------------------------- outcomes

struct Outcome {
    // The type name and message are filled in only for Aborted, and the service only for Refused.
    // The other kinds leave them at their defaults, which lets two outcomes be compared field by
    // field whatever their kind.
    enum Kind { Returned, Aborted, Refused } kind = Returned;
    std::string typeName;
    std::string message;
    Service refusedBy{};
};

std::string Describe(const Outcome& outcome) {
    switch (outcome.kind) {
        case Outcome::Returned: return "returned";
        case Outcome::Aborted: return "abort(" + outcome.typeName + ", \"" + outcome.message + "\")";
        case Outcome::Refused: return "host refusal in service " + std::to_string(int(outcome.refusedBy));
    }
    return "?";
}

// Only the two exceptions that stand for contract outcomes are caught. Any other exception passes
// through and is not mistaken for an expected result.
template <class Call>
Outcome Capture(Call&& call) {
    Outcome outcome;
    try {
        call();
    } catch (const AbortRaised& abort) {
        outcome.kind = Outcome::Aborted;
        outcome.typeName = abort.typeName;
        outcome.message = abort.message;
    } catch (const HostRefused& refusal) {
        outcome.kind = Outcome::Refused;
        outcome.refusedBy = refusal.service;
    }
    return outcome;
}

// Callers build the message before the condition is tested, so it costs time even when the check
// holds. Keep calls out of the per-pixel loops.
void Expect(bool condition, const std::string& what) {
    if (!condition) Fail(what);
}

// The abort text is compared in full, so a changed character in a message counts as a difference.
void ExpectSameOutcome(const char* entry, const Outcome& expected, const Outcome& actual) {
    Expect(expected.kind == actual.kind && expected.typeName == actual.typeName && expected.message == actual.message &&
               expected.refusedBy == actual.refusedBy,
           std::string(entry) + ": expected " + Describe(expected) + ", got " + Describe(actual));
}

// The host calls the model made, in order, to compare with the library's.
std::vector<Service> modelCalls;

std::string Describe(const std::vector<Service>& calls) {
    std::string text;
    for (Service service : calls) text += (text.empty() ? "" : " ") + std::to_string(int(service));
    return text;
}

// Compares order as well as number. On a mismatch k is the first position that differs, or the
// shorter length when one list begins the other: with model [3 5] and library [3 5 7] it reports
// call 2 of 3.
void ExpectModelCalls(const char* entry) {
    const std::vector<Service>& calls = Host().calls;
    if (calls == modelCalls) return;
    size_t k = 0;
    while (k < calls.size() && k < modelCalls.size() && calls[k] == modelCalls[k]) ++k;
    Fail(std::string(entry) + ": host calls differ from the model's at call " + std::to_string(k) + " of " +
         std::to_string(calls.size()) + " (model " + std::to_string(modelCalls.size()) + "); model [" + Describe(modelCalls) +
         "], library [" + Describe(calls) + "]");
}

// Only these services may run during a call that creates and disposes nothing.
void ExpectOnlyAccessServices(const char* entry) {
    for (Service service : Host().calls)
        Expect(service == Service::Abort || service == Service::CheckRead || service == Service::CheckWrite,
               std::string(entry) + " called service " + std::to_string(int(service)));
}

// ---------------------------------------------------------------- the contract's texts

std::string OutOfRangeText(const NativeArray& record, int32_t index) {
    // Three numbers of 11 characters, the longest a 32-bit value can print, bring the restricted
    // line to 109 characters, so 160 leaves room. The fixed tail is added afterwards as a string.
    char line[160];
    // The plain text is used for an index at or past the length, or when the whole array was open.
    // With length 10 and range 2 to 5, index 10 gets the plain text, while 7 and -1 get the
    // restricted one.
    if (index >= record.length || (record.minIndex == 0 && record.maxIndex == record.length - 1)) {
        std::snprintf(line, sizeof line, "Index %d is out of range of '%d' Length.", index, record.length);
        return line;
    }
    std::snprintf(line, sizeof line, "Index %d is out of restricted IJobParallelFor range [%d...%d] in ReadWriteBuffer.\n", index,
                  record.minIndex, record.maxIndex);
    return std::string(line) +
           "ReadWriteBuffers are restricted to only read & write the element at the job index. You can use double "
           "buffering strategies to avoid race conditions due to reading & writing in parallel to the same elements "
           "from a job.";
}

// The service is logged before the throw, as nothing after the throw would run. The exception is
// the same type Capture catches from the library, so both outcomes are built alike.
[[noreturn]] void ModelAbort(const char* typeName, const std::string& message) {
    modelCalls.push_back(Service::Abort);
    throw AbortRaised{typeName, message};
}

// Bounds, then the access test against the version word, then (when it fails) the host.
void ModelAccess(const NativeArray& record, int32_t index, bool write) {
    if (index < record.minIndex || index > record.maxIndex)
        ModelAbort(ExceptionType::IndexOutOfRange, OutOfRangeText(record, index));
    uint32_t word = *record.safety.versionCell;
    // A write ignores bits 0 and 2 of the word, and a read ignores bits 1 and 2. So bit 0
    // withdraws reading, bit 1 withdraws writing, and bit 2 affects neither. With version 8 and
    // word 10, a read compares 8 with 8 and passes, while a write compares 8 with 10 and goes to
    // the host.
    uint32_t ignored = write ? 5u : 6u;
    if (record.safety.version == (word & ~ignored)) return;
    const Service check = write ? Service::CheckWrite : Service::CheckRead;
    // The check is logged whether or not the host refuses. When it does not refuse, the access
    // goes ahead, so one array can add a check for each element visited.
    modelCalls.push_back(check);
    const int cell = CellIndex(record.safety);
    if (cell >= 0 && Host().refuseChecks[cell]) throw HostRefused{check};
}

// The access test comes first, so an index outside the accepted range is never read. Copying the
// bytes avoids depending on the alignment of the caller's storage.
template <class T>
T ModelRead(const NativeArray& record, int32_t index) {
    ModelAccess(record, index, false);
    T value;
    std::memcpy(&value, static_cast<const T*>(record.buffer) + index, sizeof value);
    return value;
}

// Stricter than the access test, because the word loses all three low bits while the version keeps
// its own. With version 9 and word 9 it compares 9 with 8, so the handle is invalid although a
// read would pass.
bool HandleValid(const AtomicSafetyHandle& handle) { return handle.version == (*handle.versionCell & ~7u); }

bool SameHandle(const AtomicSafetyHandle& a, const AtomicSafetyHandle& b) {
    return a.versionCell == b.versionCell && a.version == b.version && a.hostTag == b.hostTag;
}

// A created array handed to the caller, whose handle the host issued with low bits, made
// valid again so that the caller can dispose it.
void Revalidate(AtomicSafetyHandle& handle) {
    handle.version &= ~7u;
    *handle.versionCell = handle.version;
}

// Once ModelCreate has run, the record's handle points at the word in this same object, so the
// object must not be copied or moved afterwards. The record's buffer stays null: it serves only
// for bounds and access tests.
struct ModelCreation {
    bool mallocCalled = false;
    bool blockNonNull = false;
    // The new array as the library sees it, with a handle of the low bits the host gives
    // created handles (the bits above them agree and do not matter).
    NativeArray record{};
    uint32_t word = 0;
};

// A negative length aborts before any host service is called. Later failures come after the
// allocation, so the fields about the block are set before the aborts and the runners can still
// check them when creation fails.
void ModelCreate(int32_t length, ModelCreation& creation) {
    if (length < 0) ModelAbort(ExceptionType::ArgumentOutOfRange, "lengthLength must be >= 0");
    // The size is computed in 64 bits because four bytes per element can exceed the 32-bit range:
    // a length of 2147483647 gives 8589934588.
    int64_t bytes = int64_t(length) * 4;
    modelCalls.insert(modelCalls.end(), {Service::MallocTracked, Service::CreateHandle, Service::IsExecutingJob});
    creation.record.length = length;
    creation.record.minIndex = 0;
    creation.record.maxIndex = length - 1;
    // The low bits decide whether accesses to the new array ask the host. With word bits 1 and
    // version bits 0, the word is 9 and the version 8: reads fail the quick test and add a
    // CheckRead, while writes pass.
    creation.word = 8 | Host().createdWordBits;
    creation.record.safety = AtomicSafetyHandle{&creation.word, 8 | Host().createdVersionBits, 0};
    creation.mallocCalled = true;
    creation.blockNonNull = bytes <= Host().allocationCap && !(bytes == 0 && Host().zeroSizeGivesNull);
    if (Host().executingJob) ModelAbort(ExceptionType::InvalidOperation, "Jobs can only create Temp memory");
    // A null block is an error only if there are elements to hold. An empty array may have a null
    // buffer and still count as created.
    if (!creation.blockNonNull && length != 0) ModelAbort(ExceptionType::ArgumentNull, "destination");
}

// ---------------------------------------------------------------- rectangle edges

using rectangle_model::Wrap;

// Element 0 is read without looking at the length, so an empty array aborts with the text for
// index 0 of length 0. The result is updated in place, so an abort at a later element leaves the
// union of those before it, which the runner compares too.
void ModelCombinedRect(const NativeArray& rects, RectInt& combined) {
    combined = ModelRead<RectInt>(rects, 0);
    for (int32_t i = 1; i < rects.length; ++i) {
        RectInt next = ModelRead<RectInt>(rects, i);
        rectangle_model::Fit(combined, next);
    }
}

bool SameRect(const RectInt& a, const RectInt& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string Describe(const RectInt& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + ")";
}

// ---------------------------------------------------------------- arrays the caller passes

// A caller's array: guard bytes on both sides of its elements, and a snapshot of both the
// bytes and the record to prove what the call did not touch.
struct FuzzArray {
    NativeArray record{};
    // Points at the front guard in both kinds of storage, so guard checks and snapshots need not
    // know where the block came from.
    uint8_t* raw = nullptr;  // guard, elements, guard
    size_t bytes = 0;        // of the elements
    size_t elementSize = 0;
    std::vector<uint8_t> storage;  // unless the block came from the host's allocator
    std::vector<uint8_t> bytesBefore;
    NativeArray recordBefore{};

    uint8_t* Elements() const { return raw + kGuardBytes; }
    // Covers both guards, and has to be taken after the last change to the elements or record and
    // before the call. Without it the saved copy is empty and BytesUnchanged would hold for
    // anything.
    void Snapshot() {
        bytesBefore.assign(raw, raw + bytes + 2 * kGuardBytes);
        recordBefore = record;
    }
    bool BytesUnchanged() const { return std::memcmp(raw, bytesBefore.data(), bytesBefore.size()) == 0; }
    bool RecordUnchanged() const { return std::memcmp(&record, &recordBefore, sizeof record) == 0; }
};

// Records live in a deque: the library gets their addresses.
using Arrays = std::deque<FuzzArray>;

// Accepted range (mostly the full one), handle state and, for host-owned memory, the label.
FuzzArray& MakeArray(Arrays& arrays, FuzzInput& in, int32_t length, size_t elementSize, int32_t label = 1) {
    // Adding to the end of a deque leaves references to earlier elements valid, so callers may
    // hold several arrays from one container.
    FuzzArray& array = arrays.emplace_back();
    array.elementSize = elementSize;
    array.bytes = size_t(length) * elementSize;
    // Labels 2 to 63 take their memory from the host's allocator, because FlipTextureY may free
    // such an array through the host. Stepping back by the guard size makes raw start at the front
    // guard, as it does for the vector storage.
    if (label >= 2 && label <= 63) {
        array.raw = static_cast<uint8_t*>(HostAllocate(int64_t(array.bytes), label)) - kGuardBytes;
    } else {
        array.storage.assign(array.bytes + 2 * kGuardBytes, kGuardByte);
        array.raw = array.storage.data();
    }
    NativeArray& record = array.record;
    record.buffer = array.Elements();
    record.length = length;
    record.allocator = label;
    if (in.U8() < 176) {
        record.minIndex = 0;
        record.maxIndex = length - 1;
    } else {
        // The minimum may equal the length and the maximum may be one below the minimum, so empty
        // ranges occur. For length 10 and minimum 4 the maximum lies between 3 and 9, and 3
        // rejects every index.
        record.minIndex = int32_t(in.Below(uint32_t(length) + 1));
        record.maxIndex = record.minIndex - 1 + int32_t(in.Below(uint32_t(length - record.minIndex) + 1));
    }
    uint8_t handleKind = in.U8();
    bool temp = handleKind & 0x20;
    record.safety = NewHandle(temp ? kTempTag : int32_t(in.U8()));
    // Without the top bit the handle stays as issued and the other bits, apart from the temporary
    // tag, have no effect. Half of the byte values therefore give arrays whose accesses pass the
    // quick test.
    if (handleKind & 0x80) {
        uint32_t& word = *record.safety.versionCell;
        word |= handleKind & 7;                // withdrawn read or write, or the neutral bit
        record.safety.version |= in.U8() & 7;  // versions need not have their low bits clear
        // Adding 8 changes the word above its three low bits, so neither reads nor writes can
        // match the version any more, whatever those low bits are.
        if (handleKind & 8) word += 8;         // stale
        Host().refuseChecks[CellIndex(record.safety)] = handleKind & 0x10;
        Host().refuseDeallocate[CellIndex(record.safety)] = handleKind & 0x40;
    }
    return array;
}

// Small arrays take their bytes from the input; large ones from a generator it seeds.
void FillBytes(FuzzInput& in, FuzzArray& array) {
    // Below this size each byte is under the fuzzer's direct control. A larger array costs four
    // input bytes however long it is, so a 12000-pixel image does not use up the input.
    if (array.bytes <= 256) {
        for (size_t i = 0; i < array.bytes; ++i) array.Elements()[i] = in.U8();
        return;
    }
    uint64_t state = in.U32();
    for (size_t i = 0; i < array.bytes; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top byte is used because the low bits of a generator of this kind repeat after short
        // cycles.
        array.Elements()[i] = uint8_t(state >> 56);
    }
}

int32_t ArrayLength(FuzzInput& in) { return int32_t(in.Below(kMaxLength + 1)); }

// Images long enough for the batched kernels of the flip and the opacity now and then.
int32_t ImageLength(FuzzInput& in) { return in.U8() < 224 ? ArrayLength(in) : 1 + int32_t(in.Below(kMaxImagePixels)); }

// ---------------------------------------------------------------- pixel entries

Color32 RandomPixel(FuzzInput& in) { return Color32{in.U8(), in.U8(), in.U8(), in.U8()}; }

// The three pixels lie next to each other between the guards, so a write that runs past one of
// them lands in a neighbour or a guard and shows in the comparison.
struct GuardedPixels {
    uint8_t front[16];
    Color32 prev, in, out;
    uint8_t back[16];
};

// The overloads of Exercise are told apart by the entry's signature, so the table below needs no
// word on how to test each one. This one runs the entry twice with the output preset to all zeros
// and then all ones. A channel the entry leaves alone keeps two different values and fails the
// last check.
void Exercise(const char* name, void (*entry)(Color32*, Color32*, Color32*), FuzzInput& in) {
    GuardedPixels first{}, second{};
    std::memset(&first, kGuardByte, sizeof first);
    first.prev = RandomPixel(in);
    first.in = RandomPixel(in);
    first.out = Color32{0, 0, 0, 0};
    second = first;
    second.out = Color32{0xff, 0xff, 0xff, 0xff};
    GuardedPixels before = first;
    entry(&first.prev, &first.in, &first.out);
    entry(&second.prev, &second.in, &second.out);
    Expect(first.prev == before.prev && first.in == before.in, std::string(name) + " changed an input pixel");
    Expect(std::memcmp(first.front, before.front, 16) == 0 && std::memcmp(first.back, before.back, 16) == 0 &&
               std::memcmp(second.back, before.back, 16) == 0,
           std::string(name) + " wrote outside its pixels");
    Expect(first.out == second.out, std::string(name) + " left a channel of outColor unset");
}

void Exercise(const char* name, uint8_t (*entry)(uint8_t, uint8_t), FuzzInput& in) {
    uint8_t a = in.U8(), b = in.U8();
    Expect(entry(a, b) == entry(a, b), std::string(name) + " is not deterministic");
}

// Comparing bit patterns lets a NaN equal itself, which == would not, and tells 0 from -0.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void Exercise(const char* name, float (*entry)(float, float, float), FuzzInput& in) {
    float r = in.Float(), g = in.Float(), b = in.Float();
    Expect(Bits(entry(r, g, b)) == Bits(entry(r, g, b)), std::string(name) + " is not deterministic");
}

struct GuardedFloats {
    float front[4];
    float r, g, b;
    float back[4];
};

// The second copy is taken before the first call, so both calls start from the same bytes. The
// struct holds only floats, so comparing its whole memory covers the results and the guards, NaN
// included.
template <class Call>
void ExerciseFloats(const char* name, FuzzInput& in, Call&& call) {
    GuardedFloats values;
    for (float& f : values.front) f = -7.0f;
    for (float& f : values.back) f = -7.0f;
    values.r = in.Float();
    values.g = in.Float();
    values.b = in.Float();
    GuardedFloats again = values;
    call(values);
    call(again);
    Expect(std::memcmp(&values, &again, sizeof values) == 0, std::string(name) + " is not deterministic");
    for (int i = 0; i < 4; ++i)
        Expect(Bits(values.front[i]) == Bits(-7.0f) && Bits(values.back[i]) == Bits(-7.0f),
               std::string(name) + " wrote outside its floats");
}

void Exercise(const char* name, void (*entry)(float*, float*, float*, float), FuzzInput& in) {
    float level = in.Float();
    ExerciseFloats(name, in, [&](GuardedFloats& v) { entry(&v.r, &v.g, &v.b, level); });
}

void Exercise(const char* name, void (*entry)(float*, float*, float*), FuzzInput& in) {
    ExerciseFloats(name, in, [&](GuardedFloats& v) { entry(&v.r, &v.g, &v.b); });
}

// The result is compared by address: a pointer to some other float of equal value would fail.
void Exercise(const char* name, float* (*entry)(float*, float*), FuzzInput& in) {
    float a = in.Float(), b = in.Float();
    float* chosen = entry(&a, &b);
    Expect(chosen == &a || chosen == &b, std::string(name) + " returned neither of its arguments");
}

using PixelRunner = void (*)(FuzzInput&);
// The module table is expanded with one macro per class. PixelBlends rows become a runner, and
// TextureTasks rows become nothing, as those entries have runners of their own. A row of another
// class does not compile until it gets a macro here. The position in the table picks the entry, so
// inserting a row changes what a saved input runs.
const PixelRunner kPixelEntries[] = {
#define KORRO_RUN_PixelBlends(method) +[](FuzzInput& in) { Exercise(#method, &korro_Entry_PixelBlends_##method, in); },
#define KORRO_RUN_TextureTasks(method)
#define KORRO_MODULE(number, hash, cls, method, signature, ...) KORRO_RUN_##cls(method)
#include "korro/ModuleTable.def"
#undef KORRO_MODULE
#undef KORRO_RUN_PixelBlends
#undef KORRO_RUN_TextureTasks
};

void RunPixelEntry(FuzzInput& in) {
    kPixelEntries[in.Below(sizeof kPixelEntries / sizeof kPixelEntries[0])](in);
    Expect(Host().calls.empty(), "a pixel entry called a host service");
}

// ---------------------------------------------------------------- rectangle entries

RectInt RandomRect(FuzzInput& in) { return RectInt{in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate()}; }

void RunFitRectInsideRect(FuzzInput& in) {
    RectInt rects[2] = {RandomRect(in), RandomRect(in)};
    // One byte value in eight passes the same rectangle as both arguments, to test an entry that
    // writes its result while still reading its input. The model works on separate copies and so
    // gives the answer without overlap.
    bool same = in.U8() < 32;
    RectInt& base = rects[0];
    RectInt& fit = same ? rects[0] : rects[1];
    RectInt model = base, fitBefore = fit;
    rectangle_model::Fit(model, fitBefore);
    korro_Entry_TextureTasks_FitRectInsideRect(&base, &fit);
    Expect(SameRect(base, model), "FitRectInsideRect gave " + Describe(base) + ", expected " + Describe(model));
    if (!same) Expect(SameRect(fit, fitBefore), "FitRectInsideRect changed rectToFitIn");
    Expect(Host().calls.empty(), "FitRectInsideRect called a host service");
}

void FillRects(FuzzInput& in, FuzzArray& array) {
    auto* rects = reinterpret_cast<RectInt*>(array.Elements());
    for (int32_t i = 0; i < array.record.length; ++i) rects[i] = RandomRect(in);
}

void RunGetCombinedRect(FuzzInput& in) {
    Arrays arrays;
    FuzzArray& rects = MakeArray(arrays, in, ArrayLength(in), sizeof(RectInt));
    FillRects(in, rects);
    rects.Snapshot();
    // Both start from the same random rectangle. If the first read aborts, the model keeps that
    // value, and the comparison below then shows that the library left the caller's rectangle
    // alone.
    RectInt combined = RandomRect(in), model = combined;
    modelCalls.clear();
    Outcome expected = Capture([&] { ModelCombinedRect(rects.record, model); });
    Outcome actual = Capture([&] { korro_Entry_TextureTasks_GetCombinedRect(&rects.record, &combined); });
    ExpectSameOutcome("GetCombinedRect", expected, actual);
    ExpectModelCalls("GetCombinedRect");
    Expect(SameRect(combined, model), "GetCombinedRect left " + Describe(combined) + ", expected " + Describe(model));
    Expect(rects.BytesUnchanged() && rects.RecordUnchanged(), "GetCombinedRect changed its input");
    ExpectOnlyAccessServices("GetCombinedRect");
}

// ---------------------------------------------------------------- layer merge

PixelBlends::BlendFunction BlendFor(int32_t mode) {
    // The index is a row's position in the table, so the rows must stand in the order of their
    // mode numbers. A mode outside the table falls back to Normal and is not an error.
    static constexpr PixelBlends::BlendFunction kByMode[] = {
#define KORRO_BLEND_MODE(number, name, ...) &PixelBlends::name,
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE
    };
    return mode >= 0 && mode < kBlendModeCount ? kByMode[mode] : &PixelBlends::Normal;
}

int32_t RandomMode(FuzzInput& in) {
    uint8_t kind = in.U8();
    if (kind < 200) return int32_t(in.Below(kBlendModeCount));
    // The two nearest invalid modes are drawn on purpose, since an off-by-one range test would
    // fail there and a random 32-bit number would hardly ever hit them.
    if (kind < 220) return kind & 1 ? -1 : kBlendModeCount;
    return in.I32();
}

// A layer size whose block the fuzzer can provide: width x height stays small when both
// are positive (the blocks must hold that many pixels); positions may be anything.
void LimitLayerSize(RectInt& rect) {
    // Sizes that are zero or negative are kept, as such layers get no block.
    if (rect.width <= 0 || rect.height <= 0) return;
    if (rect.width > kMaxLayerPixels) rect.width = int32_t(kMaxLayerPixels);
    // The width is at most 4096 by now, so the division gives at least 1. A layer 48 wide and 100
    // high has 4800 pixels, so its height becomes 85, which makes 4080.
    if (int64_t(rect.width) * rect.height > kMaxLayerPixels) rect.height = int32_t(kMaxLayerPixels / rect.width);
}

RectInt RandomLayerRect(FuzzInput& in) {
    RectInt rect{in.Coordinate(), in.Coordinate(), 0, 0};
    uint8_t kind = in.U8();
    if (kind < 192) {
        rect.width = 1 + int32_t(in.Below(48));
        rect.height = 1 + int32_t(in.Below(48));
    } else {
        rect.width = in.Coordinate();
        rect.height = in.Coordinate();
    }
    LimitLayerSize(rect);
    return rect;
}

// Filled in as the model proceeds, so after an abort it still tells how far the merge got: which
// block was requested and which pixels were already blended.
struct MergeModel {
    RectInt combined{};
    int32_t pixelCount = 0;
    ModelCreation creation;
    bool cleared = false;        // the loop over layers was reached
    std::vector<Color32> image;  // as the loop left it
};

void ModelMerge(const NativeArray& textures, const NativeArray& sizes, const NativeArray& modes, MergeModel& model) {
    ModelCombinedRect(sizes, model.combined);
    const RectInt& c = model.combined;
    // The product is formed in 64 bits and then brought back to 32 by Wrap. Multiplying the 32-bit
    // values directly could overflow, which is undefined in C++, inside the model itself.
    model.pixelCount = Wrap(int64_t(c.width) * c.height);
    ModelCreate(model.pixelCount, model.creation);
    // Reached only if creation succeeded, so the length is not negative and the host's allocation
    // cap limits how much memory the model takes.
    model.image.assign(size_t(model.pixelCount), Color32{0, 0, 0, 0});
    model.cleared = true;
    for (int32_t i = 0; i < textures.length; ++i) {
        // The order of these reads is part of what is compared: texture, mode, then size. A short
        // modes or sizes array aborts at its own read, before the layer's block address is
        // followed.
        auto* block = ModelRead<const Color32*>(textures, i);
        int32_t mode = ModelRead<int32_t>(modes, i);
        // Each of the four rectangle fields counts as an access of its own, so a sizes array whose
        // handle fails the quick test adds four checks per layer.
        for (int field = 0; field < 4; ++field) ModelAccess(sizes, i, false);
        RectInt rect = static_cast<const RectInt*>(sizes.buffer)[i];
        if (rect.height <= 0 || rect.width <= 0) continue;
        for (int32_t r = 0; r < rect.height; ++r) {
            // The layer's row is moved into the combined rectangle's coordinates, wrapping at each
            // step as 32-bit arithmetic would. Rows and columns that fall outside are skipped
            // without an access, so they add no host calls.
            int32_t oy = Wrap(int64_t(Wrap(int64_t(rect.y) - c.y)) + r);
            if (oy < 0 || oy >= c.height) continue;
            for (int32_t col = 0; col < rect.width; ++col) {
                int32_t ox = Wrap(int64_t(Wrap(int64_t(rect.x) - c.x)) + col);
                if (ox < 0 || ox >= c.width) continue;
                int32_t o = Wrap(int64_t(Wrap(int64_t(oy) * c.width)) + ox);
                if (o < 0 || o >= model.pixelCount) continue;
                // The block's rows run in the opposite order to the image's. In a layer 4 wide and
                // 3 high, row 0 column 1 comes from element (3 - 1 - 0) * 4 + 1 = 9.
                Color32 inColor = block[(rect.height - 1 - r) * rect.width + col];
                // Each blended pixel is one read and one write of the new array, tested separately
                // around the blend. A created handle with low bits set can thus add two host calls
                // per pixel, in this order.
                ModelAccess(model.creation.record, o, false);
                Color32 prev = model.image[size_t(o)];
                Color32 out{0, 0, 0, 0};
                BlendFor(mode)(prev, inColor, out);
                ModelAccess(model.creation.record, o, true);
                model.image[size_t(o)] = out;
            }
        }
    }
}

void RunMergeTextures(FuzzInput& in) {
    Arrays arrays;
    int32_t layers = int32_t(in.Below(kMaxLayers + 1));
    int32_t sizeCount = layers, modeCount = layers;
    // A quarter of the byte values let the three lengths differ. Sizes may then outnumber the
    // layers, which enlarges the combined rectangle, or fall short of them, which leads to an
    // abort.
    if (in.U8() >= 192) {
        sizeCount = int32_t(in.Below(kMaxLayers + 4));
        modeCount = int32_t(in.Below(kMaxLayers + 1));
    }
    FuzzArray& sizes = MakeArray(arrays, in, sizeCount, sizeof(RectInt));
    auto* rects = reinterpret_cast<RectInt*>(sizes.Elements());
    // Only rectangles that belong to a layer need a pixel block and so a limited size. Any further
    // ones count towards the combined rectangle alone and may be as large as they like.
    for (int32_t i = 0; i < sizeCount; ++i) rects[i] = i < layers ? RandomLayerRect(in) : RandomRect(in);
    FuzzArray& modes = MakeArray(arrays, in, modeCount, sizeof(int32_t));
    for (int32_t i = 0; i < modeCount; ++i) reinterpret_cast<int32_t*>(modes.Elements())[i] = RandomMode(in);
    FuzzArray& textures = MakeArray(arrays, in, layers, sizeof(void*));
    // A block of width x height pixels for each layer that has one; a junk address for the
    // others, which must never be read.
    Arrays blockStorage;
    for (int32_t i = 0; i < layers; ++i) {
        const void* address = reinterpret_cast<const void*>(uintptr_t(8));
        if (i < sizeCount && rects[i].width > 0 && rects[i].height > 0) {
            FuzzArray& block = blockStorage.emplace_back();
            block.bytes = size_t(rects[i].width) * size_t(rects[i].height) * 4;
            block.storage.assign(block.bytes + 2 * kGuardBytes, kGuardByte);
            block.raw = block.storage.data();
            FillBytes(in, block);
            block.Snapshot();
            address = block.Elements();
        }
        std::memcpy(textures.Elements() + size_t(i) * sizeof(void*), &address, sizeof address);
    }
    for (FuzzArray& array : arrays) array.Snapshot();

    MergeOutput output;
    // A pattern that varies from byte to byte fills the output, padding included, so that even a
    // partial write on an error path shows when it is compared with the copy.
    for (size_t i = 0; i < sizeof output; ++i) reinterpret_cast<uint8_t*>(&output)[i] = uint8_t(0x5a ^ i);
    MergeOutput outputBefore = output;

    MergeModel model;
    modelCalls.clear();
    Outcome expected = Capture([&] { ModelMerge(textures.record, sizes.record, modes.record, model); });
    size_t liveBefore = Host().live.size();
    Outcome actual = Capture(
        [&] { korro_Entry_TextureTasks_MergeTextures(&textures.record, &sizes.record, &modes.record, &output); });
    ExpectSameOutcome("MergeTextures", expected, actual);
    ExpectModelCalls("MergeTextures");
    for (const FuzzArray& array : arrays)
        Expect(array.BytesUnchanged() && array.RecordUnchanged(), "MergeTextures changed an input array");
    for (const FuzzArray& block : blockStorage) Expect(block.BytesUnchanged(), "MergeTextures changed a layer block");

    HostState& host = Host();
    Expect(CountCalls(Service::MallocTracked) == (model.creation.mallocCalled ? 1 : 0),
           "MergeTextures allocated " + std::to_string(CountCalls(Service::MallocTracked)) + " blocks");
    Expect(host.freed.empty(), "MergeTextures freed a block");
    // Null means either that no allocation was asked for or that the host returned null. The model
    // has one flag for both cases.
    const void* block = host.allocated.empty() ? nullptr : host.allocated.back();
    Expect((block != nullptr) == model.creation.blockNonNull, "MergeTextures got another block than the model");
    // Whatever the call allocated stays allocated, handed over or abandoned.
    Expect(host.live.size() == liveBefore + (block ? 1 : 0), "MergeTextures gave memory back or lost track of it");
    // This also runs after an abort inside the loop: the model's image then holds just the pixels
    // blended before the stop, and the library's block must match it. If creation failed, the loop
    // was never reached and the contents are not compared.
    if (block && model.cleared && !model.image.empty()) {
        Expect(std::memcmp(block, model.image.data(), model.image.size() * 4) == 0,
               "MergeTextures' image differs from the model's");
        Expect(GuardsIntact(host.live[block]), "MergeTextures wrote outside its new image");
    }
    if (actual.kind != Outcome::Returned) {
        Expect(std::memcmp(&output, &outputBefore, sizeof output) == 0, "MergeTextures wrote output on an error");
        return;
    }
    Expect(SameRect(output.rect, model.combined),
           "MergeTextures' rect " + Describe(output.rect) + ", expected " + Describe(model.combined));
    const NativeArray& texture = output.texture;
    Expect(texture.buffer == block && texture.length == model.pixelCount && texture.minIndex == 0 &&
               texture.maxIndex == model.pixelCount - 1 && texture.allocator == kLibraryAllocatorLabel &&
               texture.reserved0 == 0 && texture.reserved1 == 0 && SameHandle(texture.safety, host.lastCreated),
           "MergeTextures' output record is not the new array's");
    // The caller owns the new array now and disposes it.
    NativeArray owned = output.texture;
    Revalidate(owned.safety);
    // An empty image may have a null buffer, and then there is nothing to dispose. Otherwise
    // disposal must bring the number of live blocks back to what it was before the call.
    if (owned.buffer) {
        Outcome disposed = Capture([&] { Dispose(owned); });
        Expect(disposed.kind == Outcome::Returned && host.live.size() == liveBefore,
               "disposing the merged image failed: " + Describe(disposed));
    }
}

// ---------------------------------------------------------------- flip and opacity

int32_t RandomLabel(FuzzInput& in) {
    // Half of the values give 4, which takes the full path of freeing the old array. The rest
    // cover the other branches at the end of ModelFlip: 1 is left alone, 0 and 64 upwards abort,
    // and negative labels stop after one host call.
    uint8_t kind = in.U8();
    if (kind < 128) return 4;
    if (kind < 160) return 1;
    if (kind < 176) return 0;
    if (kind < 200) return 2 + int32_t(in.Below(62));
    if (kind < 224) return 64 + int32_t(in.Below(1000));
    return kind & 1 ? -1 - int32_t(in.Below(100)) : in.I32();
}

int32_t FlipExtent(FuzzInput& in) {
    // Most extents lie between -2 and 6, so that small arrays often hold the whole image and empty
    // sizes are common. The wider draws mostly exceed the length and stop the copy partway.
    uint8_t kind = in.U8();
    if (kind < 176) return int32_t(in.Below(9)) - 2;
    if (kind < 224) return 1 + int32_t(in.Below(160));
    return in.Coordinate();
}

struct FlipModel {
    ModelCreation creation;
    bool copied = false;
    std::vector<int32_t> written;  // (destination, source) index pairs, in order
    const void* freed = nullptr;
};

// A negative extent is treated like a zero one (the caller's image would otherwise be
// replaced by one of which no pixel was written).
void ModelFlip(const NativeArray& texture, int32_t width, int32_t height, FlipModel& model) {
    if (width <= 0 || height <= 0) return;
    // The new array gets the old one's length, not width times height. A size that is too large
    // therefore aborts at the first index out of range, and a smaller one leaves elements the copy
    // never reaches.
    ModelCreate(texture.length, model.creation);
    const NativeArray& created = model.creation.record;
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t c = 0; c < width; ++c) {
            // Rows are taken from the bottom up. For width 4 and height 3, destination 1 (row 0,
            // column 1) comes from source (3 - 1 - 0) * 4 + 1 = 9.
            int32_t source = Wrap(int64_t(Wrap(int64_t(Wrap(int64_t(height) - 1 - r)) * width)) + c);
            ModelAccess(texture, source, false);
            int32_t destination = Wrap(int64_t(Wrap(int64_t(r) * width)) + c);
            ModelAccess(created, destination, true);
            // The pair is recorded only after both accesses have passed, so the pixel at which an
            // abort happens is not among those expected in the new array.
            model.written.push_back(destination);
            model.written.push_back(source);
        }
    }
    // Set before the disposal steps, because an abort there comes after the copy has finished and
    // the unreached elements are already zero.
    model.copied = true;
    // DisposeIfCreated on a copy of the caller's record.
    if (!texture.buffer || !HandleValid(texture.safety)) return;
    if (texture.allocator == 1) return;
    modelCalls.push_back(Service::IsDefaultValue);
    if (texture.allocator == 0)
        ModelAbort(ExceptionType::InvalidOperation,
                   "The NativeArray can not be Disposed because it was not allocated with a valid allocator.");
    if (texture.allocator >= 64)
        ModelAbort(ExceptionType::InvalidOperation,
                   "The NativeArray can not be Disposed because it was allocated with a custom allocator, use "
                   "CollectionHelper.Dispose in com.orvex.collections package.");
    if (texture.allocator < 1) return;
    modelCalls.push_back(Service::CheckDeallocate);
    if (Host().refuseDeallocate[CellIndex(texture.safety)]) throw HostRefused{Service::CheckDeallocate};
    modelCalls.push_back(Service::IsTempMemoryHandle);
    // A temporary handle costs one more host call before the release. The old block counts as
    // freed only once every step that can refuse or abort is past.
    if (texture.safety.hostTag == kTempTag) modelCalls.push_back(Service::GetTempMemoryHandle);
    modelCalls.insert(modelCalls.end(), {Service::Release, Service::FreeTracked});
    model.freed = texture.buffer;
}

void RunFlipTextureY(FuzzInput& in) {
    Arrays arrays;
    int32_t length = ImageLength(in);
    int32_t label = RandomLabel(in);
    FuzzArray& texture = MakeArray(arrays, in, length, 4, label);
    FillBytes(in, texture);
    // A null buffer on an empty array takes the early exit before disposal. The snapshot still
    // works, since it reads through raw and not through the record.
    if (length == 0 && in.U8() < 64) texture.record.buffer = nullptr;
    texture.Snapshot();
    int2 size{FlipExtent(in), FlipExtent(in)};
    // The pixels are copied out now because the call may free the old block, after which they
    // could no longer be read for the comparison.
    std::vector<uint8_t> source(texture.Elements(), texture.Elements() + texture.bytes);

    FlipModel model;
    modelCalls.clear();
    Outcome expected = Capture([&] { ModelFlip(texture.record, size.x, size.y, model); });
    HostState& host = Host();
    // Counted after the texture was made, so it includes the texture's own block when that came
    // from the host. A successful replacement of such a block leaves the number unchanged.
    size_t liveBefore = host.live.size();
    Outcome actual = Capture([&] { korro_Entry_TextureTasks_FlipTextureY(&texture.record, &size); });
    ExpectSameOutcome("FlipTextureY", expected, actual);
    ExpectModelCalls("FlipTextureY");
    if (size.x <= 0 || size.y <= 0) {
        Expect(host.calls.empty() && texture.RecordUnchanged() && texture.BytesUnchanged(),
               "FlipTextureY of an empty size did something");
        return;
    }
    Expect(CountCalls(Service::MallocTracked) == 1, "FlipTextureY did not allocate exactly one block");
    const void* block = host.allocated.back();
    // The old block may be freed only when the whole call succeeds. After an abort or refusal both
    // arrays stay allocated.
    Expect(host.freed.size() == (model.freed && actual.kind == Outcome::Returned ? 1u : 0u) &&
               (host.freed.empty() || host.freed[0] == model.freed),
           "FlipTextureY freed other blocks than the old array's");
    Expect(host.live.size() == liveBefore + (block ? 1 : 0) - host.freed.size(),
           "FlipTextureY gave memory back or lost track of it");
    if (host.freed.empty()) Expect(texture.BytesUnchanged(), "FlipTextureY changed its source");
    if (block) {
        const uint8_t* created = static_cast<const uint8_t*>(block);
        // Starts as the fill pattern expected in a fresh block, so a copy that stopped early must
        // leave the rest as allocated. For length 12 and a 2 x 3 image, six pixels are copied; the
        // other six are zero if the copy finished and keep the pattern if it did not.
        std::vector<uint8_t> expectedBytes(size_t(length) * 4, kFreshByte);
        // Elements the copy did not reach are zeroed once it has finished.
        if (model.copied) std::fill(expectedBytes.begin(), expectedBytes.end(), uint8_t(0));
        for (size_t k = 0; k + 1 < model.written.size(); k += 2)
            std::memcpy(&expectedBytes[size_t(model.written[k]) * 4], &source[size_t(model.written[k + 1]) * 4], 4);
        // On an error inside the copy the model stopped at the same pixel as the library.
        Expect(expectedBytes.empty() || std::memcmp(created, expectedBytes.data(), expectedBytes.size()) == 0,
               "FlipTextureY's new pixels differ from the model's");
        Expect(GuardsIntact(host.live[block]), "FlipTextureY wrote outside its new array");
    }
    if (actual.kind != Outcome::Returned) {
        Expect(texture.RecordUnchanged(), "FlipTextureY changed the caller's record on an error");
        return;
    }
    const NativeArray& replaced = texture.record;
    Expect(replaced.buffer == block && replaced.length == length && replaced.minIndex == 0 && replaced.maxIndex == length - 1 &&
               replaced.allocator == kLibraryAllocatorLabel && replaced.reserved0 == 0 && replaced.reserved1 == 0 &&
               SameHandle(replaced.safety, host.lastCreated),
           "FlipTextureY's record is not the new array's");
    NativeArray owned = replaced;
    Revalidate(owned.safety);
    if (owned.buffer) {
        Outcome disposed = Capture([&] { Dispose(owned); });
        Expect(disposed.kind == Outcome::Returned, "disposing the flipped image failed: " + Describe(disposed));
    }
}

// Saturating: NaN or below 0 gives 0, above 255 gives 255, otherwise truncation.
uint8_t ScaledAlpha(uint8_t alpha, float opacity) {
    float product = float(alpha) * opacity;
    // The negated test also catches NaN, for which every comparison is false. Both limits come
    // before the cast, since converting a float outside the range of uint8_t is undefined. An
    // alpha of 200 at opacity 0.5 gives 100, and a product of 76.5 gives 76.
    if (!(product >= 0.0f)) return 0;
    if (product > 255.0f) return 255;
    return uint8_t(product);
}

void RunAddOpacity(FuzzInput& in) {
    Arrays arrays;
    // Drawn one after the other: the order of a call's arguments is the compiler's, and a
    // replayed input must mean the same to GCC and Clang builds.
    const int32_t length = ImageLength(in);
    FuzzArray& texture = MakeArray(arrays, in, length, 4, RandomLabel(in));
    FillBytes(in, texture);
    texture.Snapshot();
    float opacity = in.Float();
    // The copy includes the guards, so comparing it with the whole block afterwards checks the
    // pixels and the guards at once.
    std::vector<uint8_t> model(texture.bytesBefore);
    modelCalls.clear();
    // The new alpha is stored only after the write test passes, so a refused write leaves that
    // pixel as it was and those before it scaled. The library must leave the same partial result.
    Outcome expected = Capture([&] {
        for (int32_t i = 0; i < texture.record.length; ++i) {
            ModelAccess(texture.record, i, false);
            // Alpha is the last of a pixel's four bytes: for element 2 it is byte 2 * 4 + 3 = 11
            // after the front guard.
            uint8_t& alpha = model[kGuardBytes + size_t(i) * 4 + 3];
            uint8_t scaled = ScaledAlpha(alpha, opacity);
            ModelAccess(texture.record, i, true);
            alpha = scaled;
        }
    });
    Outcome actual = Capture([&] { korro_Entry_TextureTasks_AddOpacity(&texture.record, opacity); });
    ExpectSameOutcome("AddOpacity", expected, actual);
    ExpectModelCalls("AddOpacity");
    Expect(std::memcmp(texture.raw, model.data(), model.size()) == 0, "AddOpacity's pixels differ from the model's");
    Expect(texture.RecordUnchanged(), "AddOpacity changed the record");
    ExpectOnlyAccessServices("AddOpacity");
    if (texture.record.length == 0) Expect(Host().calls.empty(), "AddOpacity on an empty array called the host");
}

// Now and then a vector target forced (Scalar: the per-element path), as far as the
// processor has it; otherwise the library chooses by the size of the work, as it does.
void ChooseTarget(FuzzInput& in) {
    static const Kernels::Target supported = Kernels::SupportedTarget();
    const uint32_t pick = in.Below(8);
    // A forced target stays in force until it is replaced or stopped, so the other branch has to
    // stop it; otherwise one round's choice would carry into the next.
    if (pick < 4 && Kernels::Target(pick) <= supported) Kernels::ForceTarget(Kernels::Target(pick));
    else Kernels::StopForcingTarget();
}

}  // namespace

void RunEntriesInput(const uint8_t* data, size_t size) {
    InitializeLibraryOnce();
    // Each input starts from a fresh host, so its result does not depend on the inputs run before
    // it.
    ResetHost();
    FuzzInput in(data, size);
    int calls = 1 + int(in.Below(4));
    for (int call = 0; call < calls; ++call) {
        HostState& host = Host();
        // The runners count calls and blocks of their own round only, so the three logs are
        // emptied each time. The live blocks are kept: those abandoned by an aborted call stay
        // until the reset at the end, which is why the runners compare against a count taken
        // before the call.
        host.calls.clear();
        host.allocated.clear();
        host.freed.clear();
        uint8_t setting = in.U8();
        host.executingJob = setting < 12;
        // Values below 12 have the top bit clear, so the executing-job setting and the null result
        // for empty blocks never occur together.
        host.zeroSizeGivesNull = setting & 0x80;
        // Now and then the host issues the library's new arrays handles with low bits set.
        const uint8_t created = in.U8();
        // The byte 0x8a, for example, gives version bits 2 and word bits 1. The version is then 10
        // and the word 9, so both reads and writes of a new array go to the host.
        host.createdVersionBits = created & 0x80 ? created & 7 : 0;
        host.createdWordBits = created & 0x80 ? (created >> 3) & 7 : 0;
        ChooseTarget(in);
        switch (in.Below(6)) {
            case 0: RunPixelEntry(in); break;
            case 1: RunFitRectInsideRect(in); break;
            case 2: RunGetCombinedRect(in); break;
            case 3: RunMergeTextures(in); break;
            case 4: RunFlipTextureY(in); break;
            case 5: RunAddOpacity(in); break;
        }
    }
    // The forced target is library state that outlives this call, so it is cleared before the next
    // input or other user of the library.
    Kernels::StopForcingTarget();
    ResetHost();
}

}  // namespace korro::fuzz
