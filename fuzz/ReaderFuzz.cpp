#include "fuzz/ReaderFuzz.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "flatten/plan/LayerSelection.h"
#include "flatten/plan/WorkEstimate.h"
#include "asefile/OutOfMemory.h"
#include "asefile/ReadAseFile.h"
#include "flatten/json/DocumentJson.h"
#include "flatten/render/EditorPixels.h"
#include "flatten/render/FlattenFrame.h"
#include "host/testing/Host.h"

namespace korro::fuzz {

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "\n*** reader fuzz check failed: %s\n", what.c_str());
    std::abort();
}

// Tight enough that one input costs milliseconds and a few MiB, so the fuzzer spends its
// time on structure; the defaults of the tool are far larger.
asefile::Limits FuzzLimits() {
    asefile::Limits limits;
    limits.maxFileBytes = uint64_t(1) << 20;
    limits.maxCanvasPixels = uint64_t(1) << 18;
    limits.maxCelPixels = uint64_t(1) << 18;
    limits.maxDecompressedBytes = uint64_t(1) << 23;
    limits.maxWorkPixels = uint64_t(1) << 21;
    return limits;
}

// A refusal is one printable line: names quoted from the file have their other bytes escaped.
void CheckMessage(const char* message) {
    const std::string text(message);
    if (text.empty()) Fail("empty error message");
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7e) Fail("error message with a byte that is not printable: " + text);
}

}  // namespace

void RunReaderInput(const uint8_t* data, size_t size) {
    const asefile::Limits limits = FuzzLimits();
    asefile::Document document;
    try {
        document = asefile::ReadAseFile(data, size, limits);
    } catch (const asefile::ReadError& error) {
        CheckMessage(error.what());
        return;
    }
    const asefile::Header& header = document.header;
    if (uint64_t(header.width) * header.height > limits.maxCanvasPixels) Fail("canvas above the limit was accepted");
    // The list for scripts decodes what flattening skips (user data property maps).
    if (flatten::DocumentJson(document, "fuzz").text.empty()) Fail("empty document list");

    std::vector<bool> drawn = flatten::SelectLayers(document, {});
    std::vector<size_t> frames;
    for (size_t f = 0; f < document.frames.size(); ++f) frames.push_back(f);
    // The tool refuses files whose flattening would exceed the work limit; so does this.
    if (flatten::EstimateWork(document, frames, drawn) > limits.maxWorkPixels) return;

    host::Library& library = host::SharedLibrary();
    // Arrays the library creates stay within a few canvases of the limit; a larger request
    // gets a null block (the library then refuses, and the check below reports it).
    host::SetAllocationLimit(int64_t(limits.maxCanvasPixels) * 4 * 16);
    const uint64_t mark = host::AllocationMark();
    for (size_t frame : frames) {
        asefile::RgbaImage image;
        try {
            image = flatten::FlattenFrame(library, document, frame, drawn);
        } catch (const asefile::ReadError& error) {  // a stream found broken when inflated
            CheckMessage(error.what());
            continue;
        } catch (const flatten::RenderError& error) {
            Fail(std::string("the library refused a file the reader accepted: ") + error.what());
        } catch (const asefile::OutOfMemory& error) {
            Fail(std::string("the library refused a file the reader accepted: ") + error.what());
        }
        // The editor's compositor draws the same cels without the library.
        asefile::RgbaImage editor;
        try {
            editor = flatten::EditorFrame(document, frame, drawn);
        } catch (const asefile::ReadError& error) {
            CheckMessage(error.what());
            continue;
        }
        for (const asefile::RgbaImage* made : {&image, &editor})
            if (made->width != header.width || made->height != header.height ||
                made->pixels.size() != size_t(made->width) * made->height)
                Fail("frame " + std::to_string(frame) + " is " + std::to_string(made->width) + "x" +
                     std::to_string(made->height) + " with " + std::to_string(made->pixels.size()) + " pixels for a " +
                     std::to_string(header.width) + "x" + std::to_string(header.height) + " canvas");
    }
    if (!host::LiveBlocksSince(mark).empty())
        Fail("arrays of the library left undisposed:\n" + host::Describe(host::LiveBlocksSince(mark)));
    if (!host::AllocatorErrors().empty()) Fail("allocator errors: " + host::Describe(host::AllocatorErrors()));
}

}  // namespace korro::fuzz
