/*
 * Writes each output to a temporary file and moves the whole set into place in one late step.
 * Stage creates the file, records it in staged_ and streams the bytes through a buffer; Commit
 * renames the entries, and the destructor deletes those still listed. The mutex covers only the
 * recording in Stage, so all staging must have ended before Commit or destruction.
 */
#include "flatten/StagedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace flatten {

namespace {

// Reads errno, so call it straight after the failing call.
[[noreturn]] void Fail(const std::string& path, const char* what) {
    throw std::runtime_error(path + ": cannot " + what + ": " + std::strerror(errno));
}

constexpr size_t kBufferBytes = 64 * 1024;

// Read once: umask can only be read by setting it, which must not race between threads.
mode_t FileMode() {
    static const mode_t mode = [] {
        mode_t mask = umask(0);
        umask(mask);
        // A umask of 022 gives 0644.
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// Writes whole buffers through write(2), retrying short writes.
void WriteAll(int fd, const uint8_t* bytes, size_t size, const std::string& path) {
    for (size_t written = 0; written < size;) {
        ssize_t n = write(fd, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(path, "write");
        }
        written += size_t(n);
    }
}

}  // namespace

StagedFiles::~StagedFiles() {
    for (const Entry& e : staged_) std::remove(e.temporary.c_str());
}

void StagedFiles::Stage(const std::string& path, const std::vector<uint8_t>& bytes) {
    Stage(path, [&](const ByteSink& sink) { sink(bytes.data(), bytes.size()); });
}

void StagedFiles::Stage(const std::string& path, const std::function<void(const ByteSink&)>& produce) {
    // A temporary in the same directory keeps the later rename within one file system. mkstemp
    // replaces the X's in place, so pattern then holds the real name.
    std::string pattern = path + ".tmp-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) Fail(path, "create a temporary file beside it");
    {
        // Recorded before the first byte is written, so the destructor finds the file even if
        // produce throws.
        std::lock_guard<std::mutex> lock(mutex_);
        staged_.push_back({pattern, path});
    }
    // Small pieces (an encoder's chunks) are gathered into larger writes.
    std::vector<uint8_t> buffer;
    buffer.reserve(kBufferBytes);
    try {
        produce([&](const uint8_t* bytes, size_t size) {
            // Held bytes go out before a piece that would overflow the buffer, which keeps the
            // order. With 60000 held, a piece of 10000 passes 65536, so the 60000 are written and
            // the 10000 held. Pieces of a full buffer or more skip the copy.
            if (buffer.size() + size > kBufferBytes) {
                WriteAll(fd, buffer.data(), buffer.size(), path);
                buffer.clear();
            }
            if (size >= kBufferBytes)
                WriteAll(fd, bytes, size, path);
            else
                buffer.insert(buffer.end(), bytes, bytes + size);
        });
        WriteAll(fd, buffer.data(), buffer.size(), path);
    } catch (...) {
        close(fd);
        throw;
    }
    // mkstemp makes the file private to its owner, so the usual permissions are set here. close is
    // checked because it can report a late write error.
    if (fchmod(fd, FileMode()) != 0 || close(fd) != 0) Fail(path, "finish writing");
}

void StagedFiles::Commit() {
    for (size_t i = 0; i < staged_.size(); ++i)
        if (std::rename(staged_[i].temporary.c_str(), staged_[i].final.c_str()) != 0) {
            // Whatever was renamed already stays; the rest is removed by the destructor.
            staged_.erase(staged_.begin(), staged_.begin() + long(i));
            // After the erase, the front entry is the one whose rename failed.
            Fail(staged_.front().final, "move the finished file into place");
        }
    staged_.clear();
}

}  // namespace flatten
