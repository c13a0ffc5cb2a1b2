#pragma once
#include "asefile/writer/AseWriter.h"

namespace asesample {

// The bundled sample: one frame, a grid of 5 x 4 cells, each a labelled swatch. The
// backdrop of every swatch runs through the hues left to right and from light to dark
// downwards, with a white-to-black gray ramp at its left edge; over it, one layer per blend
// mode (Normal to Divide, left to right and top to bottom) holds five bands of solid colour
// that fade out towards the right. The twentieth cell holds the same bands in a Normal layer
// at opacity 128 inside a group. The labels are one Normal layer on top, so they are never
// blended. The same bytes on every run.
asefile::writer::DocumentSpec BuildBlendSample();

}  // namespace asesample
