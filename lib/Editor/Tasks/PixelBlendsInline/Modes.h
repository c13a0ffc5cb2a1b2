#pragma once
// The inline blend function of every mode of the table, and the choice of one by mode value.
#include "korro/BlendModes.h"
#include "Editor/Tasks/PixelBlends.h"
#include "Editor/Tasks/PixelBlendsInline/Frame.h"
#include "Editor/Tasks/PixelBlendsInline/NonSeparableRules.h"
#include "Editor/Tasks/PixelBlendsInline/Normal.h"
#include "Editor/Tasks/PixelBlendsInline/SeparableRules.h"

// The inline blend function of a table row, by its kind.
#define KORRO_INLINE_MODE_Normal(name) ::korro::PixelBlends::Inline::Normal
#define KORRO_INLINE_MODE_Separable(name) ::korro::PixelBlends::Inline::SeparableMode<::korro::PixelBlends::Inline::name##Rule>
#define KORRO_INLINE_MODE_WholeColor(name) ::korro::PixelBlends::Inline::WholeColorMode<::korro::PixelBlends::Inline::name##Rule>
#define KORRO_INLINE_MODE(name, kind) KORRO_INLINE_MODE_##kind(name)

namespace korro::PixelBlends::Inline {

// A blend function as a type, so a generic lambda can take it as a template argument.
template <BlendFunction Function>
struct BlendTag {
    static constexpr BlendFunction blend = Function;
};

// Calls visit(BlendTag<F>{}) with F the inline blend function of mode, chosen once; values
// outside the table blend as Normal.
template <class Visitor>
inline void WithBlendFunction(BlendModes mode, Visitor&& visit) {
    switch (mode) {
#define KORRO_BLEND_MODE(number, name, kind, ...) \
    case BlendModes::name:                        \
        return visit(BlendTag<&KORRO_INLINE_MODE(name, kind)>{});
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE
        default: return visit(BlendTag<&Normal>{});
    }
}

}  // namespace korro::PixelBlends::Inline
