/*
 * Builds a plain-text report on an already parsed document, front to back, in a string stream
 * returned whole, so printing is left to the caller. The document, layer and tag names pass
 * through OneLine or PrintableName on the way in. The layer and frame headings appear even with
 * nothing under them, while the tag and limit sections are left out when empty.
 */
#include "flatten/lists/ListDocument.h"

#include "flatten/LimitHint.h"

#include <sstream>

#include "asefile/BlendModeNames.h"
#include "flatten/Messages.h"

namespace flatten {

namespace {

// Any depth but 32 and 16 reads as indexed, whereas the palette details in ListDocument need
// exactly 8.
const char* DepthName(uint16_t depth) {
    switch (depth) {
        case 32: return "RGBA";
        case 16: return "grayscale";
        default: return "indexed";
    }
}

const char* TypeName(asefile::LayerType type) {
    switch (type) {
        case asefile::LayerType::Group: return "group";
        case asefile::LayerType::Tilemap: return "tilemap";
        default: return "image";
    }
}

}  // namespace

std::string ListDocument(const asefile::Document& d, const std::string& name) {
    std::ostringstream out;
    const asefile::Header& h = d.header;
    out << OneLine(name) << ": " << h.width << "x" << h.height << " " << DepthName(h.depth) << ", "
        << Counted(d.frames.size(), "frame") << ", " << Counted(d.layers.size(), "layer");
    if (h.depth == 8) out << ", " << Counted(d.palette.size(), "colour") << ", transparent index " << int(h.transparentIndex);
    // The layer lines below print stored opacities and modes either way; this line tells the
    // reader whether they count.
    out << "\n  layer opacity " << ((h.flags & asefile::kLayerOpacityValid) ? "used" : "ignored (header flag 1 not set)")
        << "; groups "
        << ((h.flags & asefile::kGroupBlendValid) ? "composited apart with their mode and opacity"
                                                  : "pass their children through (header flag 2 not set)")
        << "\nlayers, bottom to top:\n";
    for (size_t i = 0; i < d.layers.size(); ++i) {
        const asefile::Layer& l = d.layers[i];
        // The index is followed by two spaces plus two per level, so a layer at childLevel 1 has
        // four before its quoted name.
        out << "  " << i << std::string(2 + 2 * l.childLevel, ' ') << "\"" << PrintableName(l.name) << "\" " << TypeName(l.type)
            << " " << asefile::BlendModeName(l.blendMode) << " opacity " << int(l.opacity);
        // Only the layer's own flag is tested: a visible layer inside a hidden group gets no mark
        // here.
        if (!l.Visible()) out << " hidden";
        if (l.IsBackground()) out << " background";
        if (l.IsReference()) out << " reference";
        out << "\n";
    }
    out << "frames:\n";
    for (size_t f = 0; f < d.frames.size(); ++f) {
        size_t linked = 0;
        // The comparison binds tighter than +=, so each linked cel adds 1 and others 0.
        for (const asefile::Cel& c : d.frames[f].cels) linked += c.type == asefile::CelType::Linked;
        out << "  " << f << "  " << d.frames[f].duration << " ms  " << Counted(d.frames[f].cels.size(), "cel");
        if (linked) out << " (" << linked << " linked)";
        out << "\n";
    }
    if (!d.tags.empty()) {
        out << "tags:\n";
        static const char* const kDirections[] = {"forward", "reverse", "ping-pong", "reverse ping-pong"};
        for (const asefile::Tag& t : d.tags) {
            out << "  \"" << PrintableName(t.name) << "\" frames " << t.from << "-" << t.to << " ";
            // The table has four entries, so the bound guards the lookup; a direction of 7 prints
            // as "unknown direction 7".
            if (t.direction < 4) out << kDirections[t.direction] << "\n";
            else out << "unknown direction " << int(t.direction) << "\n";
        }
    }
    if (!d.limitNotes.empty()) {
        out << "beyond the limits (listed, but not flattened unless raised):\n";
        for (const asefile::LimitError& note : d.limitNotes) out << "  " << WithLimitHint(note) << "\n";
    }
    return out.str();
}

}  // namespace flatten
