#pragma once
// Output files written under temporary names in their own directories and renamed into
// place only when every one of them is complete, so a failure leaves nothing behind.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace flatten {

// Takes the bytes of a file in order, piece by piece; throws std::runtime_error.
using ByteSink = std::function<void(const uint8_t* bytes, size_t size)>;

class StagedFiles {
public:
    StagedFiles() = default;
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;
    ~StagedFiles();  // removes whatever was staged and not committed

    // Writes the bytes to a temporary file beside `path`; throws std::runtime_error.
    void Stage(const std::string& path, const std::vector<uint8_t>& bytes);
    // Writes what `produce` hands its sink straight into a temporary file beside `path`, so
    // the file is never held in memory. Several threads may stage at once.
    void Stage(const std::string& path, const std::function<void(const ByteSink&)>& produce);
    // Renames every staged file to its final name.
    void Commit();

private:
    struct Entry {
        std::string temporary;
        std::string final;
    };
    std::mutex mutex_;
    std::vector<Entry> staged_;
};

}  // namespace flatten
