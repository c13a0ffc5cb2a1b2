#pragma once
// The one base of the errors a request makes by itself (names that clash or select nothing,
// an unknown placeholder, outputs that cannot be written as asked): the caller's to mend,
// not the files' or the machine's. The command line gives them exit status 2, others 1.
#include <stdexcept>

namespace flatten {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace flatten
