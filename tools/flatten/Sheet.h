#pragma once
// Frames laid out in a grid, left to right and top to bottom, with a JSON description.
#include <cstdint>
#include <string>
#include <vector>

#include "asefile/AseFile.h"
#include "flatten/FlattenFrame.h"

namespace flatten {

struct SheetLayout {
    uint32_t columns = 0;
    uint32_t rows = 0;
    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
};

// `columns` 0 puts every frame in one row.
SheetLayout LayOutSheet(size_t frameCount, uint32_t columns, uint32_t frameWidth, uint32_t frameHeight);

// A clear sheet of the layout's size; frames are placed into it as they are flattened.
FrameImage NewSheet(const SheetLayout& layout);
// Copies the frame into its cell: `index` counts the sheet's frames from 0.
void PlaceInSheet(FrameImage& sheet, const SheetLayout& layout, size_t index, const FrameImage& frame);

// frames[] with rectangle and duration per frame; meta with the image name, its size, the
// frame tags (renumbered to the sheet's frames) and the layers.
std::string SheetJson(const asefile::Document& document, const std::vector<size_t>& frameNumbers,
                      const SheetLayout& layout, const std::string& inputName, const std::string& imageName);

}  // namespace flatten
