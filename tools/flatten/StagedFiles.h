#pragma once
// Output files written under temporary names in their own directories and renamed into
// place only when every one of them is complete, so a failure leaves nothing behind.
#include <cstdint>
#include <string>
#include <vector>

namespace flatten {

class StagedFiles {
public:
    StagedFiles() = default;
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;
    ~StagedFiles();  // removes whatever was staged and not committed

    // Writes the bytes to a temporary file beside `path`; throws std::runtime_error.
    void Stage(const std::string& path, const std::vector<uint8_t>& bytes);
    // Renames every staged file to its final name.
    void Commit();

private:
    struct Entry {
        std::string temporary;
        std::string final;
    };
    std::vector<Entry> staged_;
};

}  // namespace flatten
