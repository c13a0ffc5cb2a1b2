// --help in groups within 100 columns, and the text of the progress line.
#include <gtest/gtest.h>

#include <sstream>

#include "FlattenerTestSupport.h"
#include "aseflatten/ProgressLine.h"

namespace flattener_test {
namespace {

// Each heading has to stand alone on its own line, since the search includes the newline on both
// sides. Carrying the last position forward makes the order of the list below the required order
// in the help text.
TEST(Help, GroupsTheOptionsWithin100Columns) {
    RunResult r = RunAseflatten({"--help"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
    size_t last = 0;
    for (const char* group :
         {"Inputs and selection:", "Outputs and names:", "Sheets:", "JSON and lists:", "Limits:", "Performance:", "Messages:"}) {
        const size_t at = r.out.find(std::string("\n") + group + "\n");
        ASSERT_NE(at, std::string::npos) << group;
        EXPECT_GT(at, last) << group;
        last = at;
    }
    // An option lands in its group: --sheet-pack among the sheets, --jobs under performance.
    EXPECT_LT(r.out.find("--sheet-pack"), r.out.find("JSON and lists:"));
    EXPECT_GT(r.out.find("-j,--jobs"), r.out.find("Performance:"));
}

// The rate is done frames over elapsed seconds, and the time left is the remaining frames over
// that rate: 120 frames in 2 s give 60 frames/s, so the other 180 need 3 s. Before the first frame
// there is no rate, so both are left out. 9999 s prints as 2 h 46 min, with the odd 39 s dropped.
TEST(Progress, SaysDonePercentRateAndTimeLeft) {
    const std::vector<std::tuple<size_t, size_t, double, std::string>> cases = {
        {0, 300, 0.0, "0/300 frames, 0%"},
        {120, 300, 2.0, "120/300 frames, 40%, 60 frames/s, 3 s left"},
        {3, 10, 2.0, "3/10 frames, 30%, 1.5 frames/s, 5 s left"},
        {10, 1000, 10.0, "10/1000 frames, 1%, 1.0 frames/s, 16 min 30 s left"},
        {1, 10000, 1.0, "1/10000 frames, 0%, 1.0 frames/s, 2 h 46 min left"},
        {300, 300, 5.0, "300/300 frames, 100%, 60 frames/s, 0 s left"},
    };
    for (const auto& [done, total, seconds, text] : cases) EXPECT_EQ(aseflatten::ProgressText(done, total, seconds), text);
}

}  // namespace
}  // namespace flattener_test
