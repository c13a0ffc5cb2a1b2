#pragma once
// Inline definitions of every PixelBlends method, in namespace korro::PixelBlends::Inline
// under the exported names. The exported functions call these; a caller that blends many
// pixels (the layer merge) may use them directly to avoid a call per pixel.
#include "Editor/Tasks/PixelBlendsInline/ByteHelpers.h"
#include "Editor/Tasks/PixelBlendsInline/ChannelFunctions.h"
#include "Editor/Tasks/PixelBlendsInline/ColorOperations.h"
#include "Editor/Tasks/PixelBlendsInline/Frame.h"
#include "Editor/Tasks/PixelBlendsInline/NonSeparableModes.h"
#include "Editor/Tasks/PixelBlendsInline/Normal.h"
#include "Editor/Tasks/PixelBlendsInline/SeparableModes.h"
