#pragma once
// Shared helpers of the flattener tests: the editor's exports, rendering through the real
// library, running the built aseflatten, scratch directories.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "asefile/ReadAseFile.h"
#include "asefile/writer/AseWriter.h"
#include "flatten/render/FlattenFrame.h"

namespace flattener_test {

namespace fs = std::filesystem;

inline fs::path ExportsDir() { return EDITOR_EXPORTS_DIR; }
inline bool HaveExports() { return fs::is_regular_file(ExportsDir() / "blend_normal.aseprite"); }

#define SKIP_WITHOUT_EXPORTS() \
    if (!::flattener_test::HaveExports()) GTEST_SKIP() << "no editor exports at " << ::flattener_test::ExportsDir()

// Read with every cel and tileset image inflated, for tests that look at the pixels.
asefile::Document ReadExport(const std::string& name);
asefile::Document DecodeAll(asefile::Document document);

// All layers drawn as the file says (visible, not reference).
std::vector<bool> DefaultLayers(const asefile::Document& document);

asefile::RgbaImage Render(const asefile::Document& document, size_t frame = 0);

// Pixels as the fixture writer takes them (r, g, b, a bytes, row after row).
std::vector<uint8_t> Rows(std::initializer_list<asefile::Rgba> pixels);
// An empty RGBA sprite of this size, for tests to add layers and frames to.
asefile::writer::DocumentSpec Canvas(uint16_t w, uint16_t h);
asefile::RgbaImage Render(const asefile::writer::DocumentSpec& spec, size_t frame = 0);

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    long peakKiB = 0;  // the run's peak resident memory
};
// Runs the built aseflatten with these arguments (no shell involved). A sheet JSON the run
// writes (a --data file, or --data "" on standard output) is checked against the schema.
RunResult RunAseflatten(const std::vector<std::string>& arguments);
// The same with `folder` as the working directory (relative names resolve there).
RunResult RunAseflattenIn(const fs::path& folder, const std::vector<std::string>& arguments);
// The same command line parsed and exported in this process through flatten::Export: the
// same status, the lines aseflatten would print on standard error, and the lists and
// --preview lines in `out` (outputs written to standard output are not captured; no peak).
RunResult ExportInProcess(const std::vector<std::string>& arguments);

// Empty when the JSON file satisfies the schema, else the validator's words. The schemas
// are schema/sheet-data.schema.json (--data) and schema/document-list.schema.json (--list
// --format json); runs through RunAseflatten check what they print or write against them.
std::string SchemaErrors(const fs::path& json, const fs::path& schema);
std::string SheetDataSchemaErrors(const fs::path& json);

// A fresh directory under the test temp dir, removed afterwards.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    std::vector<std::string> Entries() const;  // sorted file names
    fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    fs::path path_;
};

// The same (or another program), started in the background: Wait() gives its result (pid
// stays 0 when it could not be started).
class StartedAseflatten {
public:
    // `measurePeak`: started through a small launcher that reports the run's peak memory;
    // `folder`, when given, is the working directory of the run.
    explicit StartedAseflatten(const std::vector<std::string>& arguments, const std::string& program = ASEFLATTEN_PATH,
                               bool measurePeak = false, const fs::path& folder = {});
    StartedAseflatten(const StartedAseflatten&) = delete;
    StartedAseflatten& operator=(const StartedAseflatten&) = delete;
    ~StartedAseflatten();  // kills it when not waited for
    pid_t pid() const { return pid_; }
    RunResult Wait();

private:
    ScratchDir capture_;
    std::string program_;
    bool measurePeak_ = false;
    pid_t pid_ = 0;
    bool waited_ = false;
};

std::vector<uint8_t> ReadBytes(const fs::path& path);

// Fixture-writer pieces from their main fields.
inline asefile::writer::LayerSpec Layer(const std::string& name, uint16_t mode = 0, uint8_t opacity = 255, uint16_t level = 0,
                                        asefile::LayerType type = asefile::LayerType::Image) {
    asefile::writer::LayerSpec l;
    l.name = name;
    l.blendMode = mode;
    l.opacity = opacity;
    l.childLevel = level;
    l.type = type;
    return l;
}
using asefile::writer::ImageCel;

}  // namespace flattener_test
