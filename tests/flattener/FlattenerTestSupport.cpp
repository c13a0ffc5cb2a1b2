/*
 * Runs the aseflatten program as a child process, or its export code inside the test process, and
 * gathers exit status, output and errors into a RunResult. Both routes end in the same check,
 * which validates the JSON of a successful run against the schemas. A child starts in the
 * StartedAseflatten constructor, writes its streams to files in a capture folder, and those files
 * are read back in Wait once it has exited. The remaining helpers decode and render documents,
 * build small inputs and manage temporary folders.
 */
#include "FlattenerTestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "aseflatten/CommandLine.h"
#include "aseflatten/ExitStatus.h"
#include "asefile/DecodeCel.h"
#include "flatten/plan/LayerSelection.h"
#include "flatten/Messages.h"
#include "host/testing/Host.h"

extern char** environ;

namespace flattener_test {

asefile::Document ReadExport(const std::string& name) {
    return DecodeAll(asefile::ReadAseFile(asefile::ReadFileBytes((ExportsDir() / name).string())));
}

// Takes the document by value, so the caller's copy keeps its own content pointers. Cels that
// shared one content object still share one after decoding, because the map is keyed by the old
// pointer.
asefile::Document DecodeAll(asefile::Document document) {
    std::map<const asefile::CelContent*, std::shared_ptr<const asefile::CelContent>> decoded;
    for (asefile::Frame& frame : document.frames)
        for (asefile::Cel& cel : frame.cels) {
            // A reference into the map, so filling it also records the result. If two cels point
            // to the same content, the first decodes it and the second finds the finished copy.
            std::shared_ptr<const asefile::CelContent>& copy = decoded[cel.content.get()];
            if (!copy)
                copy = std::make_shared<asefile::CelContent>(
                    asefile::DecodeCel(document, document.layers[cel.layer], *cel.content));
            cel.content = copy;
        }
    for (asefile::Tileset& tileset : document.tilesets)
        if (tileset.hasImage) tileset.image = asefile::DecodeTilesetImage(document, tileset);
    return document;
}

std::vector<bool> DefaultLayers(const asefile::Document& document) { return flatten::SelectLayers(document, {}); }

asefile::RgbaImage Render(const asefile::Document& document, size_t frame) {
    return flatten::FlattenFrame(host::SharedLibrary(), document, frame, DefaultLayers(document));
}

// The spec is written to file bytes and read back before rendering, so the writer and the reader
// both take part in the result.
asefile::RgbaImage Render(const asefile::writer::DocumentSpec& spec, size_t frame) {
    return Render(asefile::ReadAseFile(asefile::writer::Write(spec)), frame);
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators read raw bytes without skipping whitespace. A file that cannot be
    // opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// An empty result means either that the JSON passed or that no Python is configured, in which case
// nothing is checked. The interpreter is started as the program, with the script as its first
// argument.
std::string SchemaErrors(const fs::path& json, const fs::path& schema) {
    const std::string python = JSON_VALIDATOR_PYTHON;
    if (python.empty()) return "";
    RunResult r = StartedAseflatten({JSON_VALIDATOR_SCRIPT, schema.string(), json.string()}, python).Wait();
    return r.status == 0 ? "" : "schema check failed (" + std::to_string(r.status) + "): " + r.err;
}

std::string SheetDataSchemaErrors(const fs::path& json) {
    return SchemaErrors(json, fs::path(SCHEMA_DIR) / "sheet-data.schema.json");
}

RunResult RunAseflatten(const std::vector<std::string>& arguments) { return RunAseflattenIn({}, arguments); }

namespace {

// A sheet JSON or --list JSON a successful run printed or wrote, checked against its schema.
void CheckJsonOfRun(const fs::path& folder, const std::vector<std::string>& arguments, const RunResult& result) {
    if (result.status != 0) return;
    // True if a is directly followed by b, or, when b is empty, if a occurs anywhere. The loop
    // stops one short of the end to have a next argument, so the return below it covers a in last
    // place, as in "--format json --list".
    const auto given = [&](const std::string& a, const std::string& b) {
        for (size_t i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == a && (b.empty() || arguments[i + 1] == b)) return true;
        return !arguments.empty() && b.empty() && arguments.back() == a;
    };
    if (given("--list", "") && given("--format", "json")) {
        ScratchDir dir;
        // The validator takes a path, so the captured text goes into a file that lasts until the
        // end of this block.
        fs::path copy = dir.Write("list.json", std::vector<uint8_t>(result.out.begin(), result.out.end()));
        EXPECT_EQ(SchemaErrors(copy, fs::path(SCHEMA_DIR) / "document-list.schema.json"), "") << "--list --format json";
    }
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] != "--data") continue;
        const std::string& data = arguments[i + 1];
        if (data.empty() || data == "-") {
            ScratchDir dir;
            fs::path copy = dir.Write("stdout.json", std::vector<uint8_t>(result.out.begin(), result.out.end()));
            std::string errors = SheetDataSchemaErrors(copy);
            EXPECT_EQ(errors, "") << "standard output of --data";
        } else if (fs::path path = folder / data; data.find('{') == std::string::npos && fs::is_regular_file(path)) {
            // Reached only for an existing regular file whose name has no opening brace. A
            // relative name is resolved against folder, or against the test's own directory if
            // folder is empty.
            std::string errors = SheetDataSchemaErrors(path);
            EXPECT_EQ(errors, "") << path;
        }
    }
}

// What aseflatten's report prints, gathered.
class CapturedReport : public flatten::ExportReport {
public:
    void Line(const std::string& text) override { err += flatten::OneLine("aseflatten: " + text) + "\n"; }
    void Print(const std::string& text) override { out += text; }
    void Subject(const std::string& path) override { subject = path; }
    std::string out, err, subject;
};

}  // namespace

RunResult RunAseflattenIn(const fs::path& folder, const std::vector<std::string>& arguments) {
    RunResult result = StartedAseflatten(arguments, ASEFLATTEN_PATH, true, folder).Wait();
    CheckJsonOfRun(folder, arguments, result);
    return result;
}

RunResult ExportInProcess(const std::vector<std::string>& arguments) {
    RunResult result;
    CapturedReport report;
    aseflatten::CommandLine line;
    // Puts the last reported subject before the message, so subject "a" and message "m" are
    // reported as "a: m".
    const auto fail = [&](int status, const std::string& message) {
        result.status = status;
        report.Line(report.subject.empty() ? message : report.subject + ": " + message);
    };
    // A status from ParseCommandLine ends the run before any export. Only UsageError becomes a
    // status here; other exceptions reach the test.
    try {
        if (std::optional<int> status = aseflatten::ParseCommandLine(arguments, line)) result.status = *status;
        else if (const aseflatten::ExportOutcome outcome = aseflatten::ExportForCommandLine(line.request, report); outcome.status)
            fail(outcome.status, outcome.message);
        else result.status = 0;
    } catch (const flatten::UsageError& e) {
        fail(aseflatten::kExitUsage, e.what());
    }
    // Copied after any failure has been reported, and before the JSON check, which reads
    // result.out.
    result.out = report.out;
    result.err = report.err;
    CheckJsonOfRun({}, arguments, result);
    return result;
}

// Returns without waiting for the child. Sending its output to files means it cannot block on a
// full pipe while the test does other work.
StartedAseflatten::StartedAseflatten(const std::vector<std::string>& arguments, const std::string& program, bool measurePeak,
                                     const fs::path& folder)
    : program_(program), measurePeak_(measurePeak) {
    const std::string outPath = (capture_ / "stdout").string(), errPath = (capture_ / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run before the program is loaded, so with a folder given, a relative program
    // path is looked up from there.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // Started from the test itself, a child would count the test's memory in its peak.
    std::vector<std::string> all;
    // With measuring on, the helper is what gets started, and the command becomes helper, peak
    // file, program, arguments. Otherwise it begins with the program.
    if (measurePeak) all = {FLATTENER_PEAK_PATH, (capture_ / "peak").string()};
    all.push_back(program);
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer to the strings in all, which must not change until the spawn is done.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A pid of 0 tells Wait and the destructor that there is no child.
    if (posix_spawn(&pid_, all[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
}

// A child nobody waited for is killed and then reaped, so it leaves no zombie behind.
StartedAseflatten::~StartedAseflatten() {
    if (pid_ && !waited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

RunResult StartedAseflatten::Wait() {
    RunResult result;
    if (!pid_) {
        result.err = "cannot start " + program_;
        return result;
    }
    int status = 0;
    struct rusage usage {};
    if (!waited_) wait4(pid_, &status, 0, &usage);
    // Keeps the destructor from signalling a pid that the system may already have reused.
    waited_ = true;
    result.peakKiB = measurePeak_ ? std::atol(Slurp(capture_ / "peak").c_str()) : usage.ru_maxrss;
    // Death by a signal is reported as shells do: signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = Slurp(capture_ / "stdout");
    result.err = Slurp(capture_ / "stderr");
    return result;
}

ScratchDir::ScratchDir() {
    static std::mt19937_64 random{std::random_device{}()};
    // The process id and random number keep folders of parallel test processes apart, since
    // create_directories accepts an existing folder.
    path_ = fs::temp_directory_path() / ("flattener-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::Entries() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
    // Directory iteration has no specified order, so sorting lets tests compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces an existing file of that name. The stream closes on return, so another process can then
// read the whole content.
fs::path ScratchDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    fs::path p = path_ / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
}

// Gives four bytes per pixel in the order r, g, b, a, so two pixels make eight bytes. No width is
// stored.
std::vector<uint8_t> Rows(std::initializer_list<asefile::Rgba> pixels) {
    // Sized up front: growing by inserted lists trips a false -Wstringop-overflow in GCC 12 at -O3.
    std::vector<uint8_t> out(pixels.size() * 4);
    uint8_t* byte = out.data();
    for (const asefile::Rgba& p : pixels) {
        *byte++ = p.r;
        *byte++ = p.g;
        *byte++ = p.b;
        *byte++ = p.a;
    }
    return out;
}

asefile::writer::DocumentSpec Canvas(uint16_t w, uint16_t h) {
    asefile::writer::DocumentSpec d;
    d.width = w;
    d.height = h;
    return d;
}

}  // namespace flattener_test
