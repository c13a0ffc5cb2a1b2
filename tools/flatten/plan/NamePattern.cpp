/*
 * Parses an output name pattern once into literal and placeholder parts, then fills it in for each
 * output. Pieces turns the parts into strings for a NameContext and marks which came from
 * placeholders; Expand uses the marks to cut the result into path components and clean those a
 * placeholder touched, while ExpandText just joins the exact strings. The With... methods return
 * altered copies made by cutting the last literal part, so they work on parsed parts and leave the
 * pattern they are called on unchanged.
 */
#include "flatten/plan/NamePattern.h"

#include <algorithm>
#include <filesystem>

#include "asefile/QuotedName.h"

namespace flatten {

namespace {

using Field = NamePattern::Field;

struct Named {
    const char* name;
    Field field;
};
// {frame} and {tagframe} are absent because their digits vary; ParseCounter reads them. Sequence
// has no spelling, so a pattern cannot ask for it: WithFrameCounter creates it.
constexpr Named kFields[] = {{"fullname", Field::FullName},   {"path", Field::Path},
                             {"name", Field::Name},           {"title", Field::Title},
                             {"extension", Field::Extension}, {"layer", Field::Layer},
                             {"group", Field::Group},         {"tag", Field::Tag},
                             {"innertag", Field::InnerTag},   {"outertag", Field::OuterTag},
                             {"duration", Field::Duration},   {"slice", Field::Slice}};

std::string Number(size_t value, size_t width) {
    std::string digits = std::to_string(value);
    return digits.size() < width ? std::string(width - digits.size(), '0') + digits : digits;
}

// "frame", "frame1", "frame001", "tagframe01": the counters with their width and start.
bool ParseCounter(const std::string& key, const std::string& stem, size_t& width, size_t& start) {
    // The stem must open the key, so "tagframe01" is not taken for "frame". Both outputs are
    // written only on success, so a failed try leaves the caller's part untouched.
    if (key.compare(0, stem.size(), stem) != 0) return false;
    std::string digits = key.substr(stem.size());
    // No digits at all passes, for plain "frame"; the limit of nine keeps std::stoul from
    // overflowing.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) || digits.size() > 9)
        return false;
    // A single digit sets just the start: "frame1" counts 1, 2, ... 10 unpadded, while "frame001"
    // has width 3 and start 1 and gives 001, 002.
    width = digits.size() > 1 ? digits.size() : 0;
    start = digits.empty() ? 0 : std::stoul(digits);
    return true;
}

// A name from the file or the input's file name as part of one path component: it cannot
// hold a folder separator or control bytes (a NUL would cut the path short), and an empty
// one gets a visible stand-in.
std::string FilePiece(const std::string& name, const char* standIn) {
    if (name.empty()) return standIn;
    std::string out = name;
    // The cast matters where char is signed: without it UTF-8 bytes from 0x80 up would be
    // negative, count as control bytes and be replaced.
    for (char& c : out)
        if (c == '/' || (unsigned char)c < 0x20 || c == 0x7f) c = '_';
    return out;
}

constexpr const char* kNoTag = "untagged";
constexpr const char* kNoName = "_";

// One path component as expanded: where expansions took part, it may not be empty, "." or
// "..", nor hidden unless the pattern's own text makes it so.
struct Component {
    std::string text;
    bool touched = false;     // some piece, even an empty one, went into it
    bool expanded = false;    // a placeholder went into it
    bool literalDot = false;  // the pattern's text starts it with a dot
    void Add(const std::string& piece, bool fromPlaceholder) {
        // Only the first piece decides, and an empty expansion counts as one. "{extension}.png"
        // for an input without extension becomes ".png" with literalDot false, so Safe turns it
        // into "_png" rather than a hidden file.
        if (!touched) literalDot = !fromPlaceholder && !piece.empty() && piece[0] == '.';
        touched = touched || fromPlaceholder || !piece.empty();
        expanded = expanded || fromPlaceholder;
        text += piece;
    }
    std::string Safe() const {
        // Purely literal components pass unchanged, so "../out/" and the empty component before a
        // leading '/' keep their meaning.
        if (!expanded) return text;
        if (text.empty()) return kNoName;
        // Tested before literalDot is consulted, because even a literal dot may not stand alone:
        // ".{extension}" with no extension gives "." and becomes "_".
        if (text == "." || text == "..") return std::string(text.size(), '_');
        if (text[0] == '.' && !literalDot) return "_" + text.substr(1);
        return text;
    }
};

}  // namespace

NamePattern::NamePattern(const std::string& text) : text_(text) {
    std::string literal;
    auto flush = [&] {
        if (!literal.empty()) parts_.push_back({Field::Text, literal});
        literal.clear();
    };
    for (size_t at = 0; at < text.size();) {
        size_t open = text.find('{', at);
        size_t close = open == std::string::npos ? std::string::npos : text.find('}', open);
        // A '{' that is never closed is not an error: it and the rest stay literal.
        if (close == std::string::npos) {
            literal += text.substr(at);
            break;
        }
        literal += text.substr(at, open - at);
        const std::string key = text.substr(open + 1, close - open - 1);
        Part part;
        auto known = std::find_if(std::begin(kFields), std::end(kFields), [&](const Named& n) { return key == n.name; });
        if (known != std::end(kFields)) {
            part.field = known->field;
        } else if (ParseCounter(key, "frame", part.width, part.start)) {
            part.field = Field::Frame;
        } else if (ParseCounter(key, "tagframe", part.width, part.start)) {
            part.field = Field::TagFrame;
        } else {
            throw PatternError(asefile::QuotedName(text) + ": unknown placeholder " + asefile::QuotedName("{" + key + "}") +
                               " (known: {title} {name} {extension} {path} {fullname} {layer} {group} {tag} {innertag}"
                               " {outertag} {slice} {frame} {frame1} {frame001} {tagframe} {duration})");
        }
        flush();
        parts_.push_back(part);
        at = close + 1;
    }
    flush();
}

std::vector<NamePattern::Piece> NamePattern::Pieces(const NameContext& c, bool fileName) const {
    const std::filesystem::path input(c.inputPath);
    const auto name = [&](const std::string& text, const char* standIn) -> Piece {
        return {fileName ? FilePiece(text, standIn) : text, true};
    };
    std::vector<Piece> pieces;
    for (const Part& p : parts_) {
        switch (p.field) {
            case Field::Text: pieces.push_back({p.text, false}); break;
            case Field::FullName: pieces.push_back({c.inputPath, false}); break;
            // The "." keeps "{path}/x" relative for an input given without a folder; an empty
            // string would make it "/x".
            case Field::Path: pieces.push_back({input.has_parent_path() ? input.parent_path().string() : ".", false}); break;
            case Field::Name: pieces.push_back(name(input.filename().string(), kNoName)); break;
            case Field::Title: pieces.push_back(name(input.stem().string(), kNoName)); break;
            case Field::Extension: {
                std::string extension = input.extension().string();
                pieces.push_back(name(extension.empty() ? extension : extension.substr(1), ""));
                break;
            }
            case Field::Layer: pieces.push_back(name(c.layer, kNoName)); break;
            case Field::Group: pieces.push_back(name(c.group, kNoName)); break;
            case Field::Tag: pieces.push_back(name(c.tag, kNoTag)); break;
            case Field::InnerTag: pieces.push_back(name(c.innerTag, kNoTag)); break;
            case Field::OuterTag: pieces.push_back(name(c.outerTag, kNoTag)); break;
            case Field::Slice: pieces.push_back(name(c.slice, kNoName)); break;
            case Field::Frame: pieces.push_back({Number(p.start + c.frame, p.width), true}); break;
            case Field::TagFrame: pieces.push_back({Number(p.start + c.tagFrame, p.width), true}); break;
            case Field::Duration: pieces.push_back({std::to_string(c.duration), true}); break;
            case Field::Sequence: pieces.push_back({Number(p.start + c.sequence, p.width), true}); break;
        }
    }
    return pieces;
}

std::string NamePattern::Expand(const NameContext& context) const {
    // Only the pattern's text and the input's folder hold separators: expansions are cut
    // into the components that text makes.
    std::string out;
    // Stays open across pieces until a literal '/' closes it. For "out/{layer}.png" and layer
    // "a/b", "out" is closed at the slash, then "a_b" and ".png" join one new component, giving
    // "out/a_b.png".
    Component component;
    for (const Piece& piece : Pieces(context, true)) {
        if (piece.expanded) {
            component.Add(piece.text, true);
            continue;
        }
        size_t at = 0;
        for (size_t slash; (slash = piece.text.find('/', at)) != std::string::npos; at = slash + 1) {
            component.Add(piece.text.substr(at, slash - at), false);
            out += component.Safe() + "/";
            component = {};
        }
        component.Add(piece.text.substr(at), false);
    }
    return out + component.Safe();
}

std::string NamePattern::ExpandText(const NameContext& context) const {
    std::string out;
    for (const Piece& piece : Pieces(context, false)) out += piece.text;
    return out;
}

bool NamePattern::Uses(Field field) const {
    return std::any_of(parts_.begin(), parts_.end(), [&](const Part& p) { return p.field == field; });
}

namespace {

// Where the extension of the last path component starts in the pattern's last literal, or
// npos; a dot that begins the component (".png" alone, "dir/.hidden") is no extension.
size_t ExtensionDot(const std::string& literal, bool followsPlaceholder) {
    size_t slash = literal.find_last_of('/');
    size_t dot = literal.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
    // In "{title}.png" the dot is at 0 of its literal but follows a placeholder, so it does start
    // an extension.
    const bool startsComponent = slash != std::string::npos ? dot == slash + 1 : dot == 0 && !followsPlaceholder;
    return startsComponent ? std::string::npos : dot;
}

}  // namespace

NamePattern NamePattern::WithBeforeExtension(const std::string& inserted) const {
    NamePattern extra(inserted);
    NamePattern out = *this;
    out.text_.clear();
    // The extension is the last literal's dot; a pattern ending in a placeholder gets the
    // text at the end.
    size_t index = out.parts_.size();
    size_t dot = std::string::npos;
    if (!out.parts_.empty() && out.parts_.back().field == Field::Text) {
        dot = ExtensionDot(out.parts_.back().text, out.parts_.size() > 1);
        if (dot != std::string::npos) index = out.parts_.size() - 1;
    }
    std::vector<Part> parts(out.parts_.begin(), out.parts_.begin() + long(index));
    // Cuts the last literal around the insertion: "out.png" has its dot at 3 and yields "out", the
    // inserted parts, ".png". With the dot at 0 nothing precedes it, and no empty part is added.
    if (dot != std::string::npos && dot > 0) parts.push_back({Field::Text, out.parts_.back().text.substr(0, dot)});
    parts.insert(parts.end(), extra.parts_.begin(), extra.parts_.end());
    if (dot != std::string::npos) parts.push_back({Field::Text, out.parts_.back().text.substr(dot)});
    out.parts_ = std::move(parts);
    out.text_ = text_;  // errors keep naming what the user wrote
    return out;
}

NamePattern NamePattern::WithFrameCounter() const {
    if (!parts_.empty() && parts_.back().field == Field::Text) {
        const std::string& last = parts_.back().text;
        size_t dot = ExtensionDot(last, parts_.size() > 1);
        size_t end = dot == std::string::npos ? last.size() : dot;
        size_t begin = end;
        while (begin > 0 && last[begin - 1] >= '0' && last[begin - 1] <= '9' && end - begin < 9) --begin;
        // For "f001.png" end is 4 and begin 1: the parts become "f", a counter of width 3 starting
        // at 1, and ".png". The scan takes nine digits at most so that std::stoul fits; earlier
        // digits remain literal.
        if (begin < end) {
            NamePattern out = *this;
            out.parts_.pop_back();
            if (begin > 0) out.parts_.push_back({Field::Text, last.substr(0, begin)});
            Part counter{Field::Sequence, ""};
            counter.width = end - begin;
            counter.start = std::stoul(last.substr(begin, end - begin));
            out.parts_.push_back(counter);
            if (end < last.size()) out.parts_.push_back({Field::Text, last.substr(end)});
            return out;
        }
    }
    // Unlike the counter above, {frame} gives the frame's number in the file, not its position
    // among those written.
    return WithBeforeExtension(" {frame}");
}

}  // namespace flatten
