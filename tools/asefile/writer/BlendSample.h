#pragma once
#include "asefile/writer/AseWriter.h"

namespace asefile::writer {

// The bundled sample: one 320x256 frame, a colourful backdrop and one layer per blend mode,
// each mode in its own 64x64 cell, modes 0..18 left to right, top to bottom; the twentieth
// cell holds a Normal layer at opacity 128 in a group. The same bytes on every run.
DocumentSpec BuildBlendSample();

}  // namespace asefile::writer
