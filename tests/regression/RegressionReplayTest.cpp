// Replays every input a fuzzer once failed on through the same run and checks as the fuzzer;
// a failed check aborts, so a returning run is a pass. One test per file of the directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include KORRO_REPLAY_HEADER

namespace {

struct Finding {
    std::filesystem::path file;
};
// By file name, not the checkout's absolute path.
void PrintTo(const Finding& finding, std::ostream* os) { *os << finding.file.filename().string(); }

std::vector<Finding> Inputs() {
    std::vector<Finding> findings;
    for (const auto& entry : std::filesystem::directory_iterator(KORRO_REPLAY_DIR))
        if (entry.is_regular_file()) findings.push_back({entry.path()});
    std::sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) { return a.file < b.file; });
    return findings;
}

class Replay : public ::testing::TestWithParam<Finding> {};

TEST_P(Replay, RunsThroughEveryCheck) {
    const std::filesystem::path& file = GetParam().file;
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KORRO_REPLAY_FUNCTION(bytes.data(), bytes.size());
}

std::string TestName(const ::testing::TestParamInfo<Finding>& info) {
    std::string name = info.param.file.stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Findings, Replay, ::testing::ValuesIn(Inputs()), TestName);

}  // namespace
