#pragma once
// Output names with placeholders, in the editor's vocabulary: {title}, {name}, {extension},
// {path}, {fullname}, {layer}, {group}, {tag}, {innertag}, {outertag}, {slice}, {duration}, and
// {frame}/{tagframe} with optional digits ({frame1}, {frame001}): the digits give the
// width, their value the first number. Anything else in braces is refused when parsed, so
// a typo never ends up in a file name.
//
// As a file name, a pattern's expansions never choose a folder nor leave the one its literal
// text names: names from the file ({layer}, {group}, the tags) and from the input's file name
// ({title}, {name}, {extension}) have '/' and control bytes replaced by '_'; an empty one
// becomes a visible stand-in ("untagged" for the tags, "_" for the others), so no component
// is left empty and no path made absolute; a component they make "." or "..", or start with a
// dot its pattern does not, gets '_' for those dots. {path} and {fullname} are the input's
// folder as given on the command line and are kept. As text (JSON names) every expansion is
// the exact name.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "flatten/UsageError.h"

namespace flatten {

// An unknown placeholder; the message names it and the pattern.
struct PatternError : UsageError {
    using UsageError::UsageError;
};

// What one output stands for; strings empty where they do not apply.
struct NameContext {
    std::string inputPath;  // the .aseprite file as given
    std::string layer;
    std::string group;  // the layer's enclosing group
    std::string tag;    // the tag being exported, else the innermost tag holding the frame
    std::string innerTag;
    std::string outerTag;
    std::string slice;      // the slice (or grid cell "COLUMN_ROW") an output is cut to
    size_t frame = 0;       // frame number in the file
    size_t tagFrame = 0;    // position inside `tag`
    uint32_t duration = 0;  // ms
    size_t sequence = 0;    // position among the frames written under this pattern
};

class NamePattern {
public:
    enum class Field {
        Text,
        FullName,
        Path,
        Name,
        Title,
        Extension,
        Layer,
        Group,
        Tag,
        InnerTag,
        OuterTag,
        Slice,
        Frame,
        TagFrame,
        Duration,
        Sequence
    };

    NamePattern() = default;
    // Throws PatternError for an unknown {placeholder}.
    explicit NamePattern(const std::string& text);

    // A file name, made safe as above.
    std::string Expand(const NameContext& context) const;
    // The exact names, for JSON.
    std::string ExpandText(const NameContext& context) const;
    bool Uses(Field field) const;
    bool UsesFrame() const { return Uses(Field::Frame) || Uses(Field::TagFrame) || Uses(Field::Sequence); }
    bool Empty() const { return parts_.empty(); }
    const std::string& Text() const { return text_; }

    // Inserts text before the extension of the pattern's last path component
    // ("out.png" + " ({layer})" -> "out ({layer}).png"); the text may hold placeholders.
    NamePattern WithBeforeExtension(const std::string& text) const;
    // For a pattern without a frame placeholder: a number ending the name before its
    // extension counts the frames written from that number on, with its width
    // ("f001.png" -> f001, f002, ...); without one " {frame}" is added.
    NamePattern WithFrameCounter() const;

private:
    struct Part {
        Field field = Field::Text;
        std::string text;  // for Text
        size_t width = 0;  // numbers: zero-padded to this many digits
        size_t start = 0;  // numbers: added to the count from 0
    };
    struct Piece {
        std::string text;
        bool expanded = false;  // from a placeholder other than {path} and {fullname}
    };
    std::vector<Piece> Pieces(const NameContext& context, bool fileName) const;

    std::string text_;
    std::vector<Part> parts_;
};

}  // namespace flatten
