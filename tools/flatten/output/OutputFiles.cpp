#include "flatten/output/OutputFiles.h"

#include "flatten/Messages.h"
#include "flatten/output/OutputNames.h"
#include "flatten/output/StopHandling.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace flatten {

namespace fs = std::filesystem;

namespace {

// Never destroyed: a stop may come while the process is being taken down. Made at load, so
// that a stop handler finds them without allocating.
std::mutex* const gLiveFilesMutex = new std::mutex;
std::vector<OutputFiles*>* const gLiveFiles = new std::vector<OutputFiles*>;
std::mutex& LiveFilesMutex() { return *gLiveFilesMutex; }
std::vector<OutputFiles*>& LiveFiles() { return *gLiveFiles; }

std::string Errno() { return std::strerror(errno); }

// A stop is ending the process: the thread that comes here must neither make a file nor
// report an error of its own first.
[[noreturn]] void WaitForTheEnd(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

std::string Identity(const struct stat& st) { return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino); }

// The path with every link along it resolved, as far as the path exists.
std::string Normalised(const fs::path& path) {
    std::error_code error;
    fs::path p = fs::weakly_canonical(path, error);
    return (error ? fs::absolute(path).lexically_normal() : p).string();
}

mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

void WriteAll(int fd, const uint8_t* data, size_t size, const std::string& path) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(path + ": cannot write: " + Errno());
        }
        data += n;
        size -= size_t(n);
    }
}

// Bytes that went into pipes, devices and descriptors: no stop can take them back.
std::atomic<uint64_t> gStraightBytes{0};

// Written in pieces a pipe takes whole or not at all, so that the count is exact when a
// stop comes while a reader holds the writes back.
void WriteStraight(int fd, const uint8_t* data, size_t size, const std::string& path) {
    for (size_t at = 0; at < size; at += PIPE_BUF) {
        const size_t piece = std::min<size_t>(PIPE_BUF, size - at);
        WriteAll(fd, data + at, piece, path);
        gStraightBytes += piece;
    }
}

// Staged and probe files are hidden and carry the run's process id: a run killed before it
// could clean up (SIGKILL, the OOM killer) leaves them, and a later run writing to the same
// folder recognises and removes those whose run has ended.
constexpr const char* kStagedMark = ".aseflatten-";

std::string RunSuffix() { return kStagedMark + std::to_string(getpid()) + "-XXXXXX"; }

// A staged name beside `final`; a long name would pass the file system's limit once
// marked, so it gets a short one in the same folder.
std::string StagingTemplate(const fs::path& final) {
    const std::string name = "." + final.filename().string() + RunSuffix();
    if (name.size() <= NAME_MAX) return (final.parent_path() / name).string();
    return (final.parent_path() / RunSuffix()).string();
}

// The process id in a name ending in ".aseflatten-PID-XXXXXX", or 0.
pid_t StagedBy(const std::string& name) {
    const size_t mark = name.rfind(kStagedMark);
    if (mark == std::string::npos) return 0;
    const std::string rest = name.substr(mark + std::strlen(kStagedMark));
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || rest.size() != dash + 7 || dash > 9) return 0;
    for (size_t i = 0; i < dash; ++i)
        if (rest[i] < '0' || rest[i] > '9') return 0;
    return pid_t(std::stol(rest.substr(0, dash)));
}

// Removes from `folder` the staged files of runs that no longer exist.
void RemoveLeftovers(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') continue;
        const pid_t pid = StagedBy(entry->d_name);
        if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

}  // namespace

OutputFiles::OutputFiles() {
    StopSignalsHeld held;
    std::lock_guard<std::mutex> lock(LiveFilesMutex());
    LiveFiles().push_back(this);
}

OutputFiles::~OutputFiles() {
    Abort();
    StopSignalsHeld held;
    std::lock_guard<std::mutex> lock(LiveFilesMutex());
    LiveFiles().erase(std::remove(LiveFiles().begin(), LiveFiles().end(), this), LiveFiles().end());
}

uint64_t OutputFiles::BytesWrittenStraight() { return gStraightBytes; }

bool OutputFiles::AbortAll() {
    std::lock_guard<std::mutex> lock(LiveFilesMutex());
    bool anyCommitted = false;
    for (OutputFiles* files : LiveFiles()) {
        std::lock_guard<std::mutex> filesLock(files->mutex_);
        anyCommitted |= files->committed_;
        // Files not yet prepared have made nothing, and its targets may be growing under a handler.
        if (files->prepared_) files->AbortLocked(false);
        files->aborted_ = files->stopped_ = true;
    }
    return !anyCommitted;
}

size_t OutputFiles::Add(const std::string& option, const std::string& path, const std::string& note) {
    Target t;
    t.option = option;
    t.path = path;
    t.note = note;
    targets_.push_back(std::move(t));
    return targets_.size() - 1;
}

std::string OutputFiles::Describe(const Target& t) const {
    return t.option + " " + Shortened(t.path) + (t.note.empty() ? "" : " (" + t.note + ")");
}

// Every component of a new file's path, folders to be made included, must fit the longest
// name the file system there takes; found now, a long name would fail only at the rename.
void OutputFiles::CheckNameLengths(const Target& t) const {
    fs::path existing = fs::path(t.final).parent_path();
    struct stat st {};
    while (!existing.empty() && existing != existing.root_path() && stat(existing.c_str(), &st) != 0)
        existing = existing.parent_path();
    const long most = pathconf(existing.empty() ? "." : existing.c_str(), _PC_NAME_MAX);
    const size_t limit = most > 0 ? size_t(most) : size_t(NAME_MAX);
    if (t.final.size() >= PATH_MAX)
        throw OutputRefused(Describe(t) + ": the path is " + std::to_string(t.final.size()) +
                            " bytes long; the system takes at most " + std::to_string(PATH_MAX - 1));
    for (const fs::path& component : fs::path(t.final))
        if (component.native().size() > limit)
            throw OutputRefused(Describe(t) + ": the name " + Shortened(component.native()) + " is " +
                                std::to_string(component.native().size()) + " bytes long; the file system takes at most " +
                                std::to_string(limit));
}

void OutputFiles::Resolve(Target& t) {
    struct stat st {};
    if (const std::optional<int> fd = NamedDescriptor(t.path)) {
        // The descriptor itself, whatever it was opened on: its path may be another user's
        // pipe, or name a folder it has nothing to do with.
        t.descriptor = *fd;
        if (fstat(t.descriptor, &st) != 0)
            throw std::runtime_error(Describe(t) +
                                     (t.descriptor == STDOUT_FILENO ? ": standard output is closed" : ": is not open"));
        t.kind = Kind::StandardOutput;
        t.identity = Identity(st);
        return;
    }
    if (t.path.empty() || t.path.back() == '/') throw OutputRefused(Describe(t) + ": the name has no file name in it");
    if (stat(t.path.c_str(), &st) == 0) {
        // The kernel's own resolution: it also follows the system's descriptor links
        // (/dev/stdout), which name no path to follow by hand.
        t.identity = Identity(st);
        t.final = t.path;
        if (S_ISREG(st.st_mode)) {
            char* real = realpath(t.path.c_str(), nullptr);
            if (!real) throw std::runtime_error(Describe(t) + ": " + Errno());
            t.final = real;
            free(real);
        }
    } else if (errno == ENAMETOOLONG) {
        t.kind = Kind::NewFile;  // nothing by that name can exist: CheckNameLengths says why
        t.final = t.identity = fs::absolute(t.path).lexically_normal().string();
        return;
    } else if (errno != ENOENT && errno != ENOTDIR) {
        throw std::runtime_error(Describe(t) + ": " + Errno());
    } else {
        // (A file where a folder must go is reported when the folders are made.)
        // Missing, or a link to a missing file: follow the links by hand to the name to make.
        fs::path p = fs::absolute(t.path);
        for (int hops = 0; lstat(p.c_str(), &st) == 0; ++hops) {
            if (!S_ISLNK(st.st_mode)) throw std::runtime_error(Describe(t) + ": cannot be resolved");
            if (hops == 40) throw std::runtime_error(Describe(t) + ": " + std::strerror(ELOOP));
            std::string link(size_t(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
            ssize_t n = readlink(p.c_str(), link.data(), link.size());
            if (n < 0) throw std::runtime_error(Describe(t) + ": " + Errno());
            link.resize(size_t(n));
            p = fs::path(link).is_absolute() ? fs::path(link) : p.parent_path() / link;
        }
        if (errno != ENOENT && errno != ENOTDIR) throw std::runtime_error(Describe(t) + ": " + Errno());
        t.kind = Kind::NewFile;
        t.final = p.string();
        t.identity = Normalised(p);
        return;
    }
    if (S_ISREG(st.st_mode)) {
        t.kind = Kind::ReplaceFile;
        t.mode = st.st_mode & 0777;
    } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        t.kind = Kind::Direct;
        if (access(t.final.c_str(), W_OK) != 0) throw std::runtime_error(Describe(t) + ": cannot write: " + Errno());
    } else if (S_ISDIR(st.st_mode)) {
        throw OutputRefused(Describe(t) + ": is a folder; give a file name");
    } else if (S_ISSOCK(st.st_mode)) {
        throw OutputRefused(Describe(t) + ": is a socket; only files, pipes and character devices are written");
    } else {
        throw OutputRefused(Describe(t) + ": is a block device; only files, pipes and character devices are written");
    }
}

// Makes the missing folders of staged targets (parents first) and proves each folder
// writable by making and removing a file in it.
void OutputFiles::MakeFolders() {
    std::set<std::string> folders;
    for (const Target& t : targets_)
        if (t.kind == Kind::NewFile || t.kind == Kind::ReplaceFile) folders.insert(fs::path(t.final).parent_path().string());
    for (const std::string& folder : folders) {
        std::vector<fs::path> missing;
        fs::path p = folder;
        struct stat st {};
        while (lstat(p.c_str(), &st) != 0 && errno == ENOENT && p.has_relative_path()) {
            missing.push_back(p);
            p = p.parent_path();
        }
        if (stat(p.c_str(), &st) != 0) throw std::runtime_error(p.string() + ": " + Errno());
        if (!S_ISDIR(st.st_mode)) throw std::runtime_error(p.string() + ": is in the way: an output needs a folder here");
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (mkdir(it->c_str(), 0777) != 0) throw std::runtime_error(it->string() + ": cannot make the folder: " + Errno());
            madeFolders_.push_back(it->string());
        }
        if (missing.empty()) RemoveLeftovers(folder);
        std::string probe = (fs::path(folder) / RunSuffix()).string();
        int fd = mkstemp(probe.data());
        if (fd < 0) throw std::runtime_error(folder + ": cannot write in the folder: " + Errno());
        close(fd);
        unlink(probe.c_str());
    }
}

void OutputFiles::Prepare(const std::vector<std::string>& inputPaths) {
    StopSignalsHeld held;
    std::lock_guard<std::mutex> lock(mutex_);
    try {
        for (Target& t : targets_) Resolve(t);
        for (const Target& t : targets_)
            if (t.kind == Kind::NewFile) CheckNameLengths(t);
        for (const std::string& inputPath : inputPaths) {
            struct stat input {};
            if (stat(inputPath.c_str(), &input) != 0) continue;
            for (const Target& t : targets_)
                if (t.identity == Identity(input))
                    throw OutputRefused(Describe(t) + ": is the input file" + (inputPaths.size() > 1 ? " " + inputPath : "") +
                                        "; choose another name");
        }
        std::map<std::string, size_t> seen;
        for (size_t i = 0; i < targets_.size(); ++i) {
            auto [it, added] = seen.emplace(targets_[i].identity, i);
            if (!added)
                throw OutputRefused(Describe(targets_[it->second]) + " and " + Describe(targets_[i]) + " are the same file");
        }
        MakeFolders();
        // A folder just made may sit where another output was to go.
        for (const Target& t : targets_) {
            struct stat st {};
            if (t.kind == Kind::NewFile && lstat(t.final.c_str(), &st) == 0)
                throw OutputRefused(Describe(t) + ": another output needs this name as its folder");
        }
        const mode_t fresh = NewFileMode();
        for (Target& t : targets_)
            if (t.kind == Kind::NewFile) t.mode = fresh;
    } catch (...) {
        AbortLocked(true);
        throw;
    }
    prepared_ = true;
}

void OutputFiles::OpenStaged(Target& t) {
    // Registered under the files' lock, so a stop removes it whatever thread made it.
    StopSignalsHeld held;
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopped_) WaitForTheEnd(lock);
    // After a stop nothing new may be made: the process is about to end without a look back.
    if (committed_ || !prepared_ || aborted_) throw std::runtime_error(t.path + ": written outside a prepared plan");
    std::string name = StagingTemplate(t.final);
    int fd = mkstemp(name.data());
    if (fd < 0) throw std::runtime_error(t.path + ": cannot create a temporary file beside it: " + Errno());
    t.temporary = name;
    t.fd = fd;
}

void OutputFiles::CloseStaged(Target& t) {
    if (t.fd < 0) return;
    int fd = t.fd;
    t.fd = -1;
    const bool ok = fchmod(fd, t.mode) == 0;
    if (close(fd) != 0 || !ok) throw std::runtime_error(t.path + ": cannot finish writing: " + Errno());
}

void OutputFiles::Write(size_t target, const void* data, size_t size) {
    Target& t = targets_.at(target);
    std::lock_guard<std::mutex> writing(*t.writing);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (t.kind == Kind::Direct || t.kind == Kind::StandardOutput) {
        t.bytes.insert(t.bytes.end(), bytes, bytes + size);
        return;
    }
    if (t.temporary.empty()) OpenStaged(t);
    if (t.fd < 0) throw std::runtime_error(t.path + ": written after it was finished");
    WriteAll(t.fd, bytes, size, t.path);
}

void OutputFiles::Finish(size_t target) {
    Target& t = targets_.at(target);
    std::lock_guard<std::mutex> writing(*t.writing);
    if ((t.kind == Kind::NewFile || t.kind == Kind::ReplaceFile) && t.temporary.empty()) OpenStaged(t);  // an empty file
    CloseStaged(t);
    t.finished = true;
}

void OutputFiles::Drop(size_t target) {
    Target& t = targets_.at(target);
    std::lock_guard<std::mutex> writing(*t.writing);
    t.dropped = true;
}

void OutputFiles::Stage(size_t target, const std::vector<uint8_t>& bytes) {
    Write(target, bytes.data(), bytes.size());
    Finish(target);
}

void OutputFiles::Stage(size_t target, const std::function<void(const ByteSink&)>& produce) {
    constexpr size_t kBufferBytes = 64 * 1024;
    std::vector<uint8_t> buffer;
    buffer.reserve(kBufferBytes);
    produce([&](const uint8_t* bytes, size_t size) {
        if (buffer.size() + size > kBufferBytes) {
            Write(target, buffer.data(), buffer.size());
            buffer.clear();
        }
        if (size >= kBufferBytes) Write(target, bytes, size);
        else buffer.insert(buffer.end(), bytes, bytes + size);
    });
    Write(target, buffer.data(), buffer.size());
    Finish(target);
}

void OutputFiles::Commit() {
    for (size_t i = 0; i < targets_.size(); ++i) {
        if (targets_[i].dropped) continue;
        // A target nobody wrote would land as an empty file passed off as complete.
        if (targets_[i].temporary.empty() && !targets_[i].finished && targets_[i].bytes.empty())
            throw std::runtime_error(targets_[i].path + ": nothing was written for it");
        Finish(i);
    }
    // Straight writes first: they can block on a pipe, and a stop meanwhile still finds
    // every staged file to remove.
    for (Target& t : targets_) {
        if (t.dropped) continue;
        if (t.kind == Kind::StandardOutput) {
            WriteStraight(t.descriptor, t.bytes.data(), t.bytes.size(),
                          t.descriptor == STDOUT_FILENO ? "standard output" : t.path);
        } else if (t.kind == Kind::Direct) {
            int fd = open(t.final.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) throw std::runtime_error(t.path + ": cannot open: " + Errno());
            try {
                WriteStraight(fd, t.bytes.data(), t.bytes.size(), t.path);
            } catch (...) {
                close(fd);
                throw;
            }
            if (close(fd) != 0) throw std::runtime_error(t.path + ": cannot finish writing: " + Errno());
        }
        t.bytes = {};
    }
    StopSignalsHeld held;
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopped_) WaitForTheEnd(lock);
    if (aborted_) throw std::runtime_error("stopped before the outputs were in place");
    size_t renamed = 0, staged = 0;
    for (const Target& t : targets_) staged += !t.temporary.empty();
    for (Target& t : targets_) {
        if (t.temporary.empty()) continue;
        if (std::rename(t.temporary.c_str(), t.final.c_str()) != 0) {
            const std::string error = Errno();
            committed_ = renamed > 0;
            AbortLocked(true);
            throw std::runtime_error(t.path + ": cannot move the finished file into place: " + error + " (" +
                                     std::to_string(renamed) + " of " + std::to_string(staged) + " files were already in place)");
        }
        t.temporary.clear();
        ++renamed;
    }
    committed_ = true;
    madeFolders_.clear();
}

void OutputFiles::Abort() {
    StopSignalsHeld held;
    std::lock_guard<std::mutex> lock(mutex_);
    AbortLocked(true);
}

void OutputFiles::AbortLocked(bool closeFiles) {
    aborted_ = true;
    for (Target& t : targets_) {
        // From the stop thread a worker may still be writing: its descriptor stays open
        // (the process ends next), so the number cannot be reused under it.
        if (closeFiles && t.fd >= 0) {
            close(t.fd);
            t.fd = -1;
        }
        if (!t.temporary.empty()) unlink(t.temporary.c_str());
        t.temporary.clear();
    }
    // Folders made for the outputs go again, deepest first, where nothing else came in.
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) rmdir(it->c_str());
    if (closeFiles) madeFolders_.clear();  // (a stop frees nothing: it may have interrupted the allocator)
}

}  // namespace flatten
