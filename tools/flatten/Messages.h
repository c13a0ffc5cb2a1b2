#pragma once
// The wording of the tool's lines: counts with the right plural, and any text (paths and
// names from the command line or a file among it) kept on one line with no control codes.
#include <cstddef>
#include <string>

#include "asefile/Counted.h"

namespace flatten {

using asefile::Counted;

// Control characters (C0, DEL and the C1 range, which terminals also obey) and bytes that
// are not UTF-8 written as \xNN, so a message stays one line and cannot drive the terminal;
// valid UTF-8 passes unchanged.
std::string OneLine(const std::string& text);

// A long text (a path or name) cut in the middle for a message, with its length said, so
// that a line stays readable: "aaaa...(5000 bytes)...zzzz".
std::string Shortened(const std::string& text);

// A name from a file, to print between double quotes: as OneLine, and the quote and the
// backslash written as \xNN too.
std::string PrintableName(const std::string& name);

}  // namespace flatten
