#pragma once
// A palette read from a file, for --palette: the formats pixel artists keep palettes in.
//  - .aseprite / .ase: the file's palette (an indexed sprite's transparent entry clear);
//  - .png (or any image libpng reads): the image's distinct colours in reading order, so a
//    strip or grid of swatches gives its colours left to right, top to bottom;
//  - .gpl: a text palette of "R G B [name]" lines after its header;
//  - anything else (.hex, .txt): one colour a line, RRGGBB or RRGGBBAA, '#' optional.
// At most 256 colours. Throws std::runtime_error with one line naming the file.
#include <string>
#include <vector>

#include "asefile/AseFile.h"
#include "asefile/Limits.h"

namespace flatten {

std::vector<asefile::Rgba> ReadPaletteFile(const std::string& path, const asefile::Limits& limits);

}  // namespace flatten
