#pragma once
#include <stdexcept>
#include <string>

namespace asefile {

// A file the reader refuses: malformed, unsupported or beyond a limit. The message says
// what is wrong and where, without the file name (the caller adds it).
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A refusal because a limit was exceeded; the message names the option that raises it.
struct LimitError : ReadError {
    using ReadError::ReadError;
};

}  // namespace asefile
