/*
 * Bridges flat C-linkage functions to the C++ methods of PixelBlends and TextureTasks. A call
 * arrives with records as pointers and small numbers by value, the pointers are dereferenced into
 * the method's arguments, and any result goes straight back. The module table drives everything
 * except the bodies: it supplies the declarations, the signature checks and, in the shared object,
 * the exported aliases at the end. A new table row therefore needs a matching body written by hand
 * here. The entries keep no state of their own and need no order among themselves.
 */
#include "entry/Entries.h"

// Each entry has exactly the signature the module table gives it.
#define KORRO_MODULE(number, hash, cls, method, signature, ...) \
    static_assert(std::is_same_v<decltype(korro_Entry_##cls##_##method), signature>);
#include "korro/ModuleTable.def"
#undef KORRO_MODULE

using namespace korro;

extern "C" {

// The header has already declared this name with C linkage, which allows no overloads, so a body
// whose parameter types differ from the table's fails to compile. Pointers are dereferenced
// without a null test: the caller must pass live objects.
void korro_Entry_TextureTasks_FlipTextureY(NativeArray* texture, int2* size) { TextureTasks::FlipTextureY(*texture, *size); }
// All three parameters have the same type, so neither the compiler nor the signature check notices
// two of them swapped. Keep the order previous output, input, output here and in every blend entry
// below.
void korro_Entry_PixelBlends_Exclusion(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::Exclusion(*prevOutColor, *inColor, *outColor);
}
uint8_t korro_Entry_PixelBlends_MultiplyUnsignedByte(uint8_t valA, uint8_t valB) {
    return PixelBlends::MultiplyUnsignedByte(valA, valB);
}
float korro_Entry_PixelBlends_GetLuminosity(float r, float g, float b) { return PixelBlends::GetLuminosity(r, g, b); }
// The list needs no separate count, because the NativeArray view carries its own length. The
// second pointer names one RectInt in the caller's storage.
void korro_Entry_TextureTasks_GetCombinedRect(NativeArray* rects, RectInt* combinedRect) {
    TextureTasks::GetCombinedRect(*rects, *combinedRect);
}
void korro_Entry_PixelBlends_Subtract(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::Subtract(*prevOutColor, *inColor, *outColor);
}
void korro_Entry_PixelBlends_Divide(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::Divide(*prevOutColor, *inColor, *outColor);
}
void korro_Entry_PixelBlends_Darken(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::Darken(*prevOutColor, *inColor, *outColor);
}
uint8_t korro_Entry_PixelBlends_ExclusionChannel(uint8_t valA, uint8_t valB) { return PixelBlends::ExclusionChannel(valA, valB); }
// The channels are passed as the caller's own floats, not copies, while s is a plain value.
// GetSaturation and GetLuminosity take their channels by value and so cannot alter the caller's.
void korro_Entry_PixelBlends_SetSaturation(float* r, float* g, float* b, float s) { PixelBlends::SetSaturation(*r, *g, *b, s); }
void korro_Entry_PixelBlends_Hue(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::Hue(*prevOutColor, *inColor, *outColor);
}
uint8_t korro_Entry_PixelBlends_ScreenUnsignedByte(uint8_t valA, uint8_t valB) {
    return PixelBlends::ScreenUnsignedByte(valA, valB);
}
// Hands back an address, not a number. Taking it compiles only while MinRef returns a reference;
// the pointer is good only as long as the float it refers to, and the caller can write through it.
float* korro_Entry_PixelBlends_MinRef(float* a, float* b) { return &PixelBlends::MinRef(*a, *b); }
void korro_Entry_PixelBlends_ColorDodge(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::ColorDodge(*prevOutColor, *inColor, *outColor);
}
uint8_t korro_Entry_PixelBlends_DivideUnsignedByte(uint8_t valA, uint8_t valB) {
    return PixelBlends::DivideUnsignedByte(valA, valB);
}
void korro_Entry_PixelBlends_Addition(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::Addition(*prevOutColor, *inColor, *outColor);
}
void korro_Entry_PixelBlends_SetLuminosity(float* r, float* g, float* b, float l) { PixelBlends::SetLuminosity(*r, *g, *b, l); }
uint8_t korro_Entry_PixelBlends_DodgeChannel(uint8_t prevVal, uint8_t inVal) { return PixelBlends::DodgeChannel(prevVal, inVal); }
void korro_Entry_PixelBlends_Lighten(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::Lighten(*prevOutColor, *inColor, *outColor);
}
void korro_Entry_PixelBlends_Multiply(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::Multiply(*prevOutColor, *inColor, *outColor);
}
void korro_Entry_PixelBlends_ColorBurn(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::ColorBurn(*prevOutColor, *inColor, *outColor);
}
// Both arguments are bytes, so exchanging prevVal and inVal would compile silently.
uint8_t korro_Entry_PixelBlends_BurnChannel(uint8_t prevVal, uint8_t inVal) { return PixelBlends::BurnChannel(prevVal, inVal); }
void korro_Entry_PixelBlends_Saturation(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::Saturation(*prevOutColor, *inColor, *outColor);
}
void korro_Entry_PixelBlends_Luminosity(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::Luminosity(*prevOutColor, *inColor, *outColor);
}
void korro_Entry_PixelBlends_Overlay(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::Overlay(*prevOutColor, *inColor, *outColor);
}
uint8_t korro_Entry_PixelBlends_SoftLightChannel(uint8_t inA, uint8_t inB) { return PixelBlends::SoftLightChannel(inA, inB); }
void korro_Entry_PixelBlends_HardLight(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::HardLight(*prevOutColor, *inColor, *outColor);
}
void korro_Entry_PixelBlends_Difference(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::Difference(*prevOutColor, *inColor, *outColor);
}
void korro_Entry_PixelBlends_Normal(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::Normal(*prevOutColor, *inColor, *outColor);
}
uint8_t korro_Entry_PixelBlends_HardLightChannel(uint8_t valA, uint8_t valB) { return PixelBlends::HardLightChannel(valA, valB); }
void korro_Entry_PixelBlends_Screen(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::Screen(*prevOutColor, *inColor, *outColor);
}
float korro_Entry_PixelBlends_GetSaturation(float r, float g, float b) { return PixelBlends::GetSaturation(r, g, b); }
void korro_Entry_PixelBlends_ClipColor(float* r, float* g, float* b) { PixelBlends::ClipColor(*r, *g, *b); }
// The three inputs are 48-byte views of one untyped record, so nothing in their types tells
// textures from sizes or modes; only their position does. The caller supplies the 64-byte
// MergeOutput, with the rectangle at offset 0 and the texture view at 16.
void korro_Entry_TextureTasks_MergeTextures(NativeArray* textures, NativeArray* textureSizes, NativeArray* blendModes,
                                            MergeOutput* output) {
    TextureTasks::MergeTextures(*textures, *textureSizes, *blendModes, *output);
}
void korro_Entry_TextureTasks_FitRectInsideRect(RectInt* baseRect, RectInt* rectToFitIn) {
    TextureTasks::FitRectInsideRect(*baseRect, *rectToFitIn);
}
void korro_Entry_TextureTasks_AddOpacity(NativeArray* texture, float opacity) { TextureTasks::AddOpacity(*texture, opacity); }
float* korro_Entry_PixelBlends_MaxRef(float* a, float* b) { return &PixelBlends::MaxRef(*a, *b); }
uint8_t korro_Entry_PixelBlends_DifferenceChannel(uint8_t valA, uint8_t valB) {
    return PixelBlends::DifferenceChannel(valA, valB);
}
void korro_Entry_PixelBlends_SoftLight(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::SoftLight(*prevOutColor, *inColor, *outColor);
}
void korro_Entry_PixelBlends_ColorBlend(Color32* prevOutColor, Color32* inColor, Color32* outColor) {
    PixelBlends::ColorBlend(*prevOutColor, *inColor, *outColor);
}
uint8_t korro_Entry_PixelBlends_DivideChannel(uint8_t valA, uint8_t valB) { return PixelBlends::DivideChannel(valA, valB); }

}  // extern "C"

#ifdef KORRO_EXPORT_PROTOCOL_NAMES
#include "entry/ExportedNames.h"
// Adjacent string literals join into the target symbol: cls PixelBlends and method Screen give
// "korro_Entry_PixelBlends_Screen". That matches the defined symbol only because C linkage leaves
// names unmangled, so renaming an entry without its table row breaks the alias. The hash must be a
// string literal too, since it is pasted into the same assembler text.
#define KORRO_MODULE(number, hash, cls, method, signature, ...) asm(KORRO_EXPORT_FUNCTION(hash, "korro_Entry_" #cls "_" #method));
#include "korro/ModuleTable.def"
#undef KORRO_MODULE
#endif
