#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace asefile {

// A file the reader refuses: malformed, unsupported or beyond a limit. The message says
// what is wrong and where, without the file name (the caller adds it).
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The bound of Limits a refusal passed.
enum class LimitKind { FileBytes, CanvasPixels, CelPixels, DecompressedBytes, GroupDepth, WorkPixels, MemoryBytes };

// "<subject> <value> <unit>, above the limit of <limit>": the one wording of every limit
// refusal. subject ends in its verb ("canvas 9000x9000 is").
std::string LimitMessage(LimitKind kind, const std::string& subject, uint64_t value, uint64_t limit);

// A refusal because a limit was passed: which one, by how much. The message says nothing of
// how to raise it; that is the caller's to add.
struct LimitError : ReadError {
    LimitError(LimitKind kind, const std::string& subject, uint64_t value, uint64_t limit)
        : ReadError(LimitMessage(kind, subject, value, limit)), kind(kind), value(value), limit(limit) {}
    LimitKind kind;
    uint64_t value;
    uint64_t limit;
};

}  // namespace asefile
