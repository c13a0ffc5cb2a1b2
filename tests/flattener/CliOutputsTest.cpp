// aseflatten's outputs as a table: each row sets up a folder (files, folders, links, pipes,
// a device node), runs the tool in it, and compares the whole folder afterwards, so a
// destroyed, half-written or left-over file shows as a difference. Failing rows also
// check that the error is the one documented line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "FlattenerTestSupport.h"
#include "flatten/png/Png.h"

namespace flattener_test {
namespace {

using namespace asefile;
using namespace asefile::writer;

// Three 4x4 frames of one colour each, a tag over frames 1-2.
std::vector<uint8_t> SmallAnimation() {
    DocumentSpec d;
    d.width = d.height = 4;
    d.layers = {Layer("paint")};
    for (uint8_t f = 0; f < 3; ++f) {
        FrameSpec frame;
        std::vector<uint8_t> pixels;
        // Red is 80 times the frame number, so the frames get 0, 80 and 160: each has its own
        // colour and the product stays within a byte.
        for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {uint8_t(80 * f), 40, 200, 255});
        frame.cels = {ImageCel(0, 0, 0, 4, 4, pixels)};
        d.frames.push_back(frame);
    }
    d.tags = {{1, 2, 0, "walk", {1, 2, 3, 255}}};
    return Write(d);
}

using Listing = std::map<std::string, std::string>;  // relative path -> what it is

// The rows are filled in by position, so a new field belongs at the end with a default, or the
// existing rows would shift their values into the wrong fields.
struct Row {
    std::string name;
    Listing before;  // "folder", "folder 555" (mode), "old", "old 640" (mode), "link TARGET", "hardlink TARGET", "fifo" (read
                     // while the tool runs), "fifo unread", "socket", "null device"
    std::vector<std::string> args;  // "@NAME" is NAME in the row's folder; -q is added
    // Any value but 0 also makes RunRows require that standard error is a single line starting
    // with "aseflatten: ".
    int status = 0;
    Listing after;             // every entry but the unchanged in.aseprite; kinds as above plus "png",
                               // "json", "input" (the input's bytes), "fifo png" (what the pipe got)
    std::string message = {};  // a part of standard error
    std::string out = {};      // what standard output holds: "", "png" or "json"
};

// Reduces content to one word that a row can state. The exact matches come first, then the PNG
// signature, and JSON is tried last. Bytes that start like a PNG but cannot be decoded become
// "broken png", so a half-written image differs from a whole one.
std::string ContentKind(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& input, const fs::path& path) {
    if (bytes.empty()) return "empty";
    if (bytes == input) return "input";
    if (std::string(bytes.begin(), bytes.end()) == "old") return "old";
    static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G'};
    // The length test comes first because std::equal reads four bytes from the start without
    // knowing where they end.
    if (bytes.size() > 8 && std::equal(kSignature, kSignature + 4, bytes.begin())) {
        // ReadPng takes a path, but bytes from a pipe or from standard output have no file to read
        // again, so they are decoded from a copy. It is removed on success and on failure alike,
        // or it would be left in the folder being compared.
        fs::path copy = path.string() + ".check";
        {
            // The unnamed stream is destroyed at the end of this statement, which flushes and
            // closes the copy before ReadPng opens it.
            std::ofstream(copy, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        try {
            // The decoded image is dropped; what counts is whether decoding throws.
            flatten::ReadPng(copy.string());
            fs::remove(copy);
            return "png";
        } catch (const std::exception&) {
            fs::remove(copy);
            return "broken png";
        }
    }
    return nlohmann::json::accept(bytes.begin(), bytes.end()) ? "json" : "other";
}

// Reads a pipe while the tool runs, so a write into it never blocks.
class PipeReader {
public:
    // Without O_NONBLOCK, opening a pipe for reading would wait for a writer, and the tool that
    // writes has not been started yet.
    explicit PipeReader(const fs::path& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK)) {
        // Started in the constructor's body, once every member is initialised, because the thread
        // uses fd_, done_ and bytes_ through this. The object must therefore stay where it was
        // built.
        thread_ = std::thread([this] {
            // last takes the value of done_ only after a pass, so one more full read follows the
            // request to stop. If done_ is set during the poll, the next pass still collects what
            // the pipe holds and only then returns.
            for (bool last = false;; last = done_) {
                uint8_t buffer[65536];
                ssize_t n;
                while ((n = read(fd_, buffer, sizeof buffer)) > 0) bytes_.insert(bytes_.end(), buffer, buffer + n);
                if (last) return;
                pollfd p{fd_, POLLIN, 0};
                // The wait is limited to 5 ms so that done_ is noticed even when nothing arrives.
                poll(&p, 1, 5);
                // Once a writer has closed its end, poll reports the hang-up at once instead of
                // waiting; the short sleep keeps the loop from spinning until Stop.
                if (p.revents & POLLHUP) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    // Destroying a std::thread that is still joinable ends the program, so a reader nobody
    // stopped, as in a skipped row, is stopped here.
    ~PipeReader() { Stop(); }
    // Call this after the writer has finished, since later bytes are not collected. The thread is
    // joined before the descriptor is closed and before bytes_ is handed out, so bytes_ needs no
    // lock. A second call finds nothing to join and returns the same bytes, which live as long as
    // the reader.
    const std::vector<uint8_t>& Stop() {
        if (thread_.joinable()) {
            done_ = true;
            thread_.join();
            close(fd_);
        }
        return bytes_;
    }

private:
    int fd_;
    std::atomic<bool> done_{false};
    std::vector<uint8_t> bytes_;
    std::thread thread_;
};

struct Prepared {
    bool ok = true;
    // Not empty when this machine cannot provide an entry; RunRows then prints the reason and
    // leaves the row out instead of failing it.
    std::string skip;
    // Keyed by the name relative to the row's folder, as ListFolder looks them up. Held by pointer
    // because each reader's thread keeps the reader's address.
    std::map<std::string, std::unique_ptr<PipeReader>> readers;
};

// Entries are made in the map's order, which is by name, not in the order a row writes them. A
// hard link's target must therefore sort earlier or exist already, as in.aseprite does; a symbolic
// link may come before its target or have none.
Prepared SetUpFolder(const ScratchDir& dir, const Listing& before) {
    Prepared p;
    for (const auto& [name, what] : before) {
        const fs::path path = dir / name;
        // A nested name brings its folders along: "art/real.png" also makes "art", which the row
        // must then list among the entries afterwards.
        fs::create_directories(path.parent_path());
        // Split at the first space: "old 640" gives the kind "old" and the rest "640", while
        // "folder" has an empty rest.
        const std::string kind = what.substr(0, what.find(' '));
        const std::string rest = what.find(' ') == std::string::npos ? "" : what.substr(what.find(' ') + 1);
        if (kind == "folder") {
            fs::create_directories(path);
            // The mode is read as octal, so "555" becomes 0555, and it is set with chmod because
            // the umask does not apply there.
            if (!rest.empty()) chmod(path.c_str(), mode_t(std::stoi(rest, nullptr, 8)));
        } else if (kind == "old") {
            dir.Write(name, {'o', 'l', 'd'});
            if (!rest.empty()) chmod(path.c_str(), mode_t(std::stoi(rest, nullptr, 8)));
        } else if (kind == "link") {
            fs::create_symlink(rest, path);
        } else if (kind == "hardlink") {
            fs::create_hard_link(dir / rest, path);
        } else if (kind == "fifo") {
            EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
            // The reader is in place before the tool starts. An unread pipe gets none, so opening
            // it for writing in the ordinary way blocks, which is what the --timeout row relies
            // on.
            if (rest != "unread") p.readers[name] = std::make_unique<PipeReader>(path);
        } else if (kind == "socket") {
            int s = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            // bind is what creates the socket's entry in the folder, and the entry stays after the
            // descriptor is closed.
            EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
            close(s);
        } else if (kind == "null") {
            // A device node of our own (the null device's numbers): needs the right to make one.
            if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                p.skip = "cannot make a device node here";
                return p;
            }
            // A file system mounted without device support can let a node be made and still refuse
            // to open it, so a trial open decides whether the row can run.
            int fd = open(path.c_str(), O_WRONLY);
            if (fd < 0) {
                p.skip = "device nodes cannot be opened on this file system";
                return p;
            }
            close(fd);
        } else {
            ADD_FAILURE() << "unknown kind " << what;
        }
    }
    return p;
}

// Describes each entry in the words the rows use, so that two maps can be compared. Call it after
// the tool has ended: it stops the pipe readers, which is why prepared is not const.
Listing ListFolder(const ScratchDir& dir, const std::vector<uint8_t>& input, Prepared& prepared) {
    Listing listing;
    // The iterator does not enter linked folders by default, so a file reached through both "sub"
    // and the link "via" is listed once, under "sub".
    for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        const std::string name = path.lexically_relative(dir.path()).string();
        struct stat st {};
        // lstat describes a link itself; stat would report its target, and a link replaced by a
        // regular file would go unnoticed.
        lstat(path.c_str(), &st);
        std::string what;
        if (S_ISLNK(st.st_mode)) {
            what = "link " + fs::read_symlink(path).string();
        } else if (S_ISDIR(st.st_mode)) {
            what = "folder";
        } else if (S_ISFIFO(st.st_mode)) {
            what = "fifo";
            // A pipe's content comes from its reader, never from opening the pipe here, which
            // could block. Without a reader, or with nothing received, the entry is plain "fifo".
            if (auto reader = prepared.readers.find(name); reader != prepared.readers.end()) {
                const std::vector<uint8_t>& bytes = reader->second->Stop();
                if (!bytes.empty()) what += " " + ContentKind(bytes, input, path);
            }
        } else if (S_ISSOCK(st.st_mode)) {
            what = "socket";
        } else if (S_ISCHR(st.st_mode)) {
            what = "null device";
        } else {
            what = ContentKind(ReadBytes(path), input, path);
            // 0644 is what a new file gets under the umask RunRows sets, so only other modes are
            // spelt out, as in "png 640". Folder modes are not reported: "folder 555" before is
            // "folder" after.
            if ((st.st_mode & 0777) != 0644) {
                char mode[8];
                std::snprintf(mode, sizeof mode, " %o", st.st_mode & 0777);
                what += mode;
            }
        }
        listing[name] = what;
    }
    return listing;
}

// Gives each row a new folder holding the same input, runs the tool once and checks status,
// standard error, standard output and then the whole folder.
void RunRows(const std::vector<Row>& rows) {
    const std::vector<uint8_t> input = SmallAnimation();
    // The tool inherits this umask, so the modes ListFolder reports do not depend on the user's
    // own setting.
    umask(022);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        dir.Write("in.aseprite", input);
        Prepared prepared = SetUpFolder(dir, row.before);
        if (!prepared.skip.empty()) {
            std::printf("row '%s' skipped: %s\n", row.name.c_str(), prepared.skip.c_str());
            continue;
        }
        std::vector<std::string> args = {(dir / "in.aseprite").string(), "-q"};
        // "@f0.png" becomes the full path of f0.png in the row's folder, while "-" and
        // "/dev/stdout" pass unchanged. The test for an empty argument must come first, as one row
        // passes an empty name on purpose.
        for (const std::string& a : row.args) args.push_back(!a.empty() && a[0] == '@' ? (dir / a.substr(1)).string() : a);
        RunResult r = RunAseflatten(args);
        EXPECT_EQ(r.status, row.status) << r.err;
        // An empty message is found in any text, so rows without one pass here; for a run that
        // succeeds, the check below then demands a silent standard error.
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        if (row.status != 0) {
            EXPECT_EQ(r.err.rfind("aseflatten: ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else if (row.message.empty()) {
            EXPECT_EQ(r.err, "");
        }
        const std::vector<uint8_t> out(r.out.begin(), r.out.end());
        // "stdout" only lends its name to the copy ContentKind makes for decoding. That copy is
        // gone again before the folder is listed.
        EXPECT_EQ(out.empty() ? "" : ContentKind(out, input, dir / "stdout"), row.out);
        Listing expected = row.after;
        // Added to each row, so a run that changes or removes its input fails even if the row says
        // nothing about it.
        expected.emplace("in.aseprite", "input");
        EXPECT_EQ(ListFolder(dir, input, prepared), expected);
    }
}

// Each row expects the folder as it was, with "old" files still old. The two "one new file" rows
// name a file that does not exist yet, so there is no file to compare and the clash has to be
// found from the paths. With three frames, f{frame}.png stands for f0.png to f2.png.
TEST(CliOutputs, AliasedOutputsAreRefusedBeforeAnythingIsWritten) {
    RunRows({
        {"an output linked to the input",
         {{"in.png", "hardlink in.aseprite"}},
         {"--frame", "0", "-o", "@in.png"},
         2,
         {{"in.png", "input"}},
         "in.png: is the input file"},
        {"a symbolic link to the input",
         {{"l.png", "link in.aseprite"}},
         {"--sheet", "@l.png"},
         2,
         {{"l.png", "link in.aseprite"}},
         "is the input file"},
        {"sheet and data are one file",
         {{"s.png", "old"}, {"s.json", "link s.png"}},
         {"--sheet", "@s.png", "--data", "@s.json"},
         2,
         {{"s.png", "old"}, {"s.json", "link s.png"}},
         "are the same file"},
        {"a frame named like the sheet", {}, {"-o", "@f{frame}.png", "--sheet", "@f0.png"}, 2, {}, "(frame 0) and --sheet "},
        {"one new file spelt two ways",
         {{"sub", "folder"}},
         {"-o", "@f{frame}.png", "--sheet", "@sub/../f2.png"},
         2,
         {{"sub", "folder"}},
         "(frame 2) and --sheet "},
        {"one new file through a linked folder",
         {{"sub", "folder"}, {"via", "link sub"}},
         {"-o", "@sub/f{frame}.png", "--sheet", "@via/f1.png"},
         2,
         {{"sub", "folder"}, {"via", "link sub"}},
         "are the same file"},
        {"data and frame on standard output",
         {},
         {"--frame", "0", "-o", "-", "--sheet", "@s.png", "--data", "-"},
         2,
         {},
         "-o - and --data - are the same file"},
    });
}

// The name with a line break must appear as \x0a in the error, or the message would break RunRows'
// one-line check. It is refused because it lacks {frame}: all three frames would be written to one
// name.
TEST(CliOutputs, NamesThatCannotBeWrittenAreExplained) {
    RunRows({
        {"only an extension", {}, {"-o", "@.png"}, 2, {}, "the name is only the extension"},
        {"an empty name", {}, {"-o", ""}, 2, {}, "-o '': the name is empty"},
        {"a folder name", {}, {"--sheet", "@out/"}, 2, {}, "names a folder"},
        {"data not JSON", {}, {"--sheet", "@s.png", "--data", "@s.txt"}, 2, {}, "give a name ending in .json"},
        {"a name with a line break", {}, {"-o", "@a\nb.png"}, 2, {}, "a\\x0ab.png': 3 frames would get this name"},
        {"several frames to standard output", {}, {"-o", "-"}, 2, {}, "put {frame} in the name"},
        {"standard output shared with --list", {}, {"--list", "--frame", "0", "-o", "-"}, 2, {}, "already carries the list"},
        {"reversed range", {}, {"--frames", "2-1", "-o", "@f{frame}.png"}, 2, {}, "--frames 2-1: the range is reversed"},
        {"option parser: unknown option",
         {},
         {"--colour", "red"},
         2,
         {},
         "aseflatten: The following argument was not expected: --colour"},
        {"option parser: exclusive options",
         {},
         {"--frame", "0", "--tag", "walk", "-o", "@f.png"},
         2,
         {},
         "--frame excludes --tag"},
        {"option parser: bad number", {}, {"--timeout", "-3", "-o", "@f.png"}, 2, {}, "--timeout"},
    });
}

// Pipes, links and the device node must still be what they were afterwards; a file renamed over
// one of them would be listed as "png" instead. What goes into the device is lost, so that row can
// check only the sheet's content.
TEST(CliOutputs, PipesDevicesAndStandardOutputAreWrittenStraight) {
    RunRows({
        {"data on standard output", {}, {"--sheet", "@s.png", "--data", "-"}, 0, {{"s.png", "png"}}, "", "json"},
        {"a frame on standard output", {}, {"--frame", "1", "-o", "-"}, 0, {}, "", "png"},
        {"/dev/stdout naming a file: written straight", {}, {"--frame", "1", "-o", "/dev/stdout"}, 0, {}, "", "png"},
        {"a pipe", {{"p", "fifo"}}, {"--frame", "0", "-o", "@p"}, 0, {{"p", "fifo png"}}},
        {"a link to a pipe",
         {{"p", "fifo"}, {"l.png", "link p"}},
         {"--sheet", "@l.png"},
         0,
         {{"p", "fifo png"}, {"l.png", "link p"}}},
        {"a device node",
         {{"null", "null device"}},
         {"--sheet", "@s.png", "--data", "@null"},
         0,
         {{"null", "null device"}, {"s.png", "png"}}},
        {"a folder in the way", {{"s.png", "folder"}}, {"--sheet", "@s.png"}, 2, {{"s.png", "folder"}}, "is a folder"},
        {"a socket in the way", {{"s.png", "socket"}}, {"--sheet", "@s.png"}, 2, {{"s.png", "socket"}}, "is a socket"},
    });
}

// The link must remain while its target gets the new content, including a target in another folder
// or one that did not exist. The target's own mode has to survive, as 640 does in the first row.
TEST(CliOutputs, LinksAreFollowedAndModesKept) {
    RunRows({
        {"a link to a file",
         {{"real.png", "old 640"}, {"l.png", "link real.png"}},
         {"--frame", "0", "-o", "@l.png"},
         0,
         {{"real.png", "png 640"}, {"l.png", "link real.png"}}},
        {"a link to a file in another folder",
         {{"art/real.png", "old"}, {"l.png", "link art/real.png"}},
         {"--sheet", "@l.png"},
         0,
         {{"art", "folder"}, {"art/real.png", "png"}, {"l.png", "link art/real.png"}}},
        {"a link to a missing file",
         {{"l.png", "link made.png"}},
         {"--sheet", "@l.png"},
         0,
         {{"made.png", "png"}, {"l.png", "link made.png"}}},
        {"a read-only file keeps its mode", {{"s.png", "old 444"}}, {"--sheet", "@s.png"}, 0, {{"s.png", "png 444"}}},
    });
}

TEST(CliOutputs, EveryTargetIsCheckedBeforeTheFirstRename) {
    // The long names are 300 letters plus "0.png", 305 bytes, and 300 plus ".png", 304 bytes. Both
    // messages keep the last 40 bytes of the name: 35 letters and "0.png", or 36 letters and
    // ".png". A change to the shortening must keep these sums in step.
    RunRows({
        {"a folder in the way of frame 1",
         {{"f0.png", "old"}, {"f1.png", "folder"}},
         {"-o", "@f{frame}.png"},
         2,
         {{"f0.png", "old"}, {"f1.png", "folder"}},
         "f1.png (frame 1): is a folder"},
        {"a folder at the data path",
         {{"s.png", "old"}, {"d.json", "folder"}},
         {"--sheet", "@s.png", "--data", "@d.json"},
         2,
         {{"s.png", "old"}, {"d.json", "folder"}},
         "is a folder"},
        {"a file where a folder must go", {{"out", "old"}}, {"-o", "@out/f{frame}.png"}, 1, {{"out", "old"}}, "is in the way"},
        {"a sheet where the frames' folder must go",
         {},
         {"-o", "@s.png/f{frame}.png", "--sheet", "@s.png"},
         2,
         {},
         "needs this name as its folder"},
        {"missing folders are made",
         {},
         {"-o", "@out/{frame}/f.png"},
         0,
         {{"out", "folder"},
          {"out/0", "folder"},
          {"out/1", "folder"},
          {"out/2", "folder"},
          {"out/0/f.png", "png"},
          {"out/1/f.png", "png"},
          {"out/2/f.png", "png"}}},
        {"folders made are removed after a failure",
         {},
         {"-o", "@new/sub/f{frame}.png", "--library", "@missing.so"},
         1,
         {},
         "cannot load library"},
        {"a name too long in a folder to be made",
         {},
         {"-o", "@new/" + std::string(300, 'a') + "{frame}.png"},
         2,
         {},
         "...(305 bytes)..." + std::string(35, 'a') + "0.png is 305 bytes long; the file system takes at most 255"},
        {"a name too long in a folder that is there",
         {},
         {"--sheet", "@" + std::string(300, 'b') + ".png"},
         2,
         {},
         "...(304 bytes)..." + std::string(36, 'b') + ".png is 304 bytes long"},
        {"a path too long",
         {},
         {"--sheet", "@" + std::string(5000, 'b') + ".png"},
         2,
         {},
         "bytes long; the system takes at most 4095"},
        {"a stop at the deadline leaves nothing",
         {{"p.json", "fifo unread"}},
         {"--sheet", "@new/s.png", "--data", "@p.json", "--timeout", "0.5"},
         1,
         {{"p.json", "fifo"}},
         "stopped after --timeout 0.5 seconds"},
    });
}

TEST(CliOutputs, AnUnwritableFolderIsFoundBeforeAnythingIsWritten) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write in any folder";
    // s.png could be written, but it must stay "old" because the frames' folder cannot take its
    // files.
    RunRows({{"a read-only folder for the frames",
              {{"ro", "folder 555"}, {"s.png", "old"}},
              {"-o", "@ro/f{frame}.png", "--sheet", "@s.png"},
              1,
              {{"ro", "folder"}, {"s.png", "old"}},
              "cannot write in the folder"}});
}

TEST(CliOutputs, InputsFromPipesAreReadWithinTheFileLimit) {
    ScratchDir dir;
    const fs::path input = dir.Write("in.aseprite", SmallAnimation());
    for (const auto& [name, limit, status, message] : std::vector<std::tuple<const char*, const char*, int, std::string>>{
             {"-", "1000000", 0, ""},
             {"/dev/stdin", "1000000", 0, ""},
             {"-", "100", 1, "-: file has at least"},
         }) {
        // Gives out0a.png, out0b.png and out1a.png, one name per case, so the check for existence
        // cannot be met by a file from an earlier case.
        const fs::path out = dir / (std::string("out") + std::to_string(status) + (name[0] == '-' ? "a" : "b") + ".png");
        // After the command text, the shell takes the arguments as $0 for the program, then $1
        // input, $2 name, $3 limit and $4 output. A pipeline ends with the status of its last
        // command, so the status seen is the tool's and not that of cat.
        RunResult r = StartedAseflatten({"-c", "cat \"$1\" | exec \"$0\" \"$2\" -q --frame 0 --max-file-bytes \"$3\" -o \"$4\"",
                                         ASEFLATTEN_PATH, input.string(), name, limit, out.string()},
                                        "/bin/sh")
                          .Wait();
        EXPECT_EQ(r.status, status) << name << ": " << r.err;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(fs::exists(out), status == 0) << name;
    }
}

TEST(CliOutputs, ListEscapesControlCharactersAndCountsRight) {
    DocumentSpec d;
    d.width = d.height = 2;
    // The names hold an escape sequence, valid UTF-8 that must be printed as it is, and a control
    // character encoded as C2 9B followed by the stray byte FF. The last literal is split because
    // a hex escape takes in every hex digit after it, so \x9b would swallow the "31".
    d.layers = {Layer("\x1b]0;owned\x07title"), Layer("K\xc3\xb6rper"),
                Layer("c1\xc2\x9b"
                      "31m bad\xff")};
    FrameSpec frame;
    frame.cels = {ImageCel(0, 0, 0, 1, 1, {1, 2, 3, 255})};
    d.frames = {frame};
    d.tags = {{0, 0, 7, "new\nline", {1, 2, 3, 255}}};
    ScratchDir dir;
    fs::path input = dir.Write("names.aseprite", Write(d));
    RunResult r = RunAseflatten({input.string(), "--list"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The counts check the wording too: "1 frame" and "1 cel" are singular beside "3 layers".
    for (const char* part :
         {"2x2 RGBA, 1 frame, 3 layers", "\"\\x1b]0;owned\\x07title\"", "\"K\xc3\xb6rper\"", "\"c1\\xc2\\x9b31m bad\\xff\"",
          "100 ms  1 cel\n", "\"new\\x0aline\" frames 0-0 unknown direction 7"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    // The parameter is unsigned because a plain char may be signed; the bytes of "ö" would then be
    // negative and count as control characters.
    EXPECT_EQ(std::count_if(r.out.begin(), r.out.end(), [](unsigned char c) { return (c < 0x20 && c != '\n') || c == 0x7f; }), 0);

    // An unknown direction is written into the JSON's tags as forward, with a warning that says so.
    d.layers.resize(1);
    input = dir.Write("names.aseprite", Write(d));
    RunResult sheet = RunAseflatten(
        {input.string(), "-q", "--sheet", (dir / "s.png").string(), "--data", (dir / "s.json").string(), "--list-tags"});
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    // The run has -q, so this also checks that the option does not silence warnings.
    EXPECT_NE(sheet.err.find("warning: tag 'new\\x0aline' has an unknown direction (7); the JSON says forward"), std::string::npos)
        << sheet.err;
}

TEST(CliOutputs, LayerDrawsAReferenceLayerNamedItself) {
    DocumentSpec d;
    d.width = d.height = 1;
    LayerSpec reference = Layer("ref");
    reference.flags |= kLayerReference;
    d.layers = {Layer("paint"), reference};
    FrameSpec frame;
    // Both cels are opaque and cover the single pixel, so its colour tells which layer was drawn.
    // Blue lies above red: a reference layer drawn by default would turn the first case blue.
    frame.cels = {ImageCel(0, 0, 0, 1, 1, {200, 0, 0, 255}), ImageCel(1, 0, 0, 1, 1, {0, 0, 200, 255})};
    d.frames = {frame};
    ScratchDir dir;
    fs::path input = dir.Write("ref.aseprite", Write(d));
    for (const auto& [selection, expected] : std::vector<std::pair<std::vector<std::string>, Rgba>>{
             {{}, {200, 0, 0, 255}}, {{"--layer", "ref"}, {0, 0, 200, 255}}, {{"--layer", "paint"}, {200, 0, 0, 255}}}) {
        std::vector<std::string> args = {input.string(), "-q", "-o", (dir / "x.png").string()};
        args.insert(args.end(), selection.begin(), selection.end());
        RunResult r = ExportInProcess(args);
        // Every case writes x.png, so a failed run has to stop the test here, or the image of the
        // case before would be read.
        ASSERT_EQ(r.status, 0) << r.err;
        asefile::RgbaImage png = flatten::ReadPng((dir / "x.png").string());
        EXPECT_EQ(png.pixels.at(0), expected) << (selection.empty() ? "" : selection[1]);
    }
}

}  // namespace
}  // namespace flattener_test
