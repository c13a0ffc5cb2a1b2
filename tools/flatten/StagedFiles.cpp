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

[[noreturn]] void Fail(const std::string& path, const char* what) {
    throw std::runtime_error(path + ": cannot " + what + ": " + std::strerror(errno));
}

mode_t FileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

StagedFiles::~StagedFiles() {
    for (const Entry& e : staged_) std::remove(e.temporary.c_str());
}

void StagedFiles::Stage(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string pattern = path + ".tmp-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) Fail(path, "create a temporary file beside it");
    staged_.push_back({pattern, path});
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            Fail(path, "write");
        }
        written += size_t(n);
    }
    if (fchmod(fd, FileMode()) != 0 || close(fd) != 0) Fail(path, "finish writing");
}

void StagedFiles::Commit() {
    for (size_t i = 0; i < staged_.size(); ++i)
        if (std::rename(staged_[i].temporary.c_str(), staged_[i].final.c_str()) != 0) {
            // Whatever was renamed already stays; the rest is removed by the destructor.
            staged_.erase(staged_.begin(), staged_.begin() + long(i));
            Fail(staged_.front().final, "move the finished file into place");
        }
    staged_.clear();
}

}  // namespace flatten
