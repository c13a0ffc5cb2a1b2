#pragma once
// Inflating what the reader keeps compressed, when a frame needs it.
#include "asefile/AseFile.h"

namespace asefile {

// The content with its pixels (or tiles) and without the stream; a content that is not
// compressed comes back as it is. A tilemap's tile ids are checked against its tileset.
// Throws ReadError naming where the stream is in the file.
CelContent DecodeCel(const Document& document, const Layer& layer, const CelContent& content);

// The embedded image of a tileset (tileset.hasImage), pixels in the sprite's depth.
Image DecodeTilesetImage(const Document& document, const Tileset& tileset);

// Bytes the decoded content holds (pixels or tiles), whether decoded yet or not.
uint64_t DecodedBytes(const Document& document, const CelContent& content);

}  // namespace asefile
