#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asefile/AseFile.h"
#include "asefile/Limits.h"
#include "asefile/ReadError.h"

namespace asefile {

// What a limit the file passes does: refuse the file, or (for a listing, which commits no
// pixels) note it in Document::limitNotes and read on.
enum class OverLimit { Refuse, Note };

// Parses a whole file held in memory. Throws ReadError (or LimitError) on anything it
// cannot read safely; never reads outside the bytes. Nothing is inflated: the document
// keeps the bytes (Document::source) with each zlib stream in them (see DecodeCel), and the
// reader checks the streams' stated sizes.
Document ReadAseFile(std::shared_ptr<const std::vector<uint8_t>> bytes, const Limits& limits = {},
                     OverLimit overLimit = OverLimit::Refuse);
// These copy the bytes.
Document ReadAseFile(const uint8_t* data, size_t size, const Limits& limits = {}, OverLimit overLimit = OverLimit::Refuse);
inline Document ReadAseFile(const std::vector<uint8_t>& bytes, const Limits& limits = {},
                            OverLimit overLimit = OverLimit::Refuse) {
    return ReadAseFile(bytes.data(), bytes.size(), limits, overLimit);
}

// Reads a file's bytes, refusing files above limits.maxFileBytes before reading them; a
// pipe or device (or "-", standard input) is read to its end and refused once past it.
std::vector<uint8_t> ReadFileBytes(const std::string& path, const Limits& limits = {});

}  // namespace asefile
