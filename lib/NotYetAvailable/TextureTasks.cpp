/*
 * Defines the whole-image operations so that each raises through NotAvailable, leaving images,
 * rectangles and outputs untouched.
 */
#include "Editor/Tasks/TextureTasks.h"
#include "NotYetAvailable/NotYetAvailable.h"

namespace korro {

// The qualified name must match a declaration in TextureTasks.h, so a changed signature fails to
// compile here.
void TextureTasks::MergeTextures(const NativeArray&, const NativeArray&, const NativeArray&, MergeOutput&) {
    NotAvailable("MergeTextures");
}
void TextureTasks::GetCombinedRect(const NativeArray&, RectInt&) { NotAvailable("GetCombinedRect"); }
void TextureTasks::FitRectInsideRect(RectInt&, const RectInt&) { NotAvailable("FitRectInsideRect"); }
void TextureTasks::FlipTextureY(NativeArray&, const int2&) { NotAvailable("FlipTextureY"); }
void TextureTasks::AddOpacity(NativeArray&, float) { NotAvailable("AddOpacity"); }


}  // namespace korro
