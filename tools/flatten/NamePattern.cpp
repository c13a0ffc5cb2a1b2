/*
 * Parses an output name with {placeholders} once into a list of literal and field parts, which
 * Expand then fills in for a given context. An unknown placeholder throws during construction, so
 * Expand only meets fields it can write. WithBeforeExtension and WithFrameCounter derive new
 * patterns by editing a copy of the part list, and both look for the extension in the last literal
 * only.
 */
#include "flatten/NamePattern.h"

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
// Matched by whole key. The counters are missing because their keys carry digits, which
// ParseCounter reads; no key yields Field::Sequence, which WithFrameCounter adds itself.
constexpr Named kFields[] = {{"fullname", Field::FullName}, {"path", Field::Path},         {"name", Field::Name},
                             {"title", Field::Title},       {"extension", Field::Extension}, {"layer", Field::Layer},
                             {"group", Field::Group},       {"tag", Field::Tag},             {"innertag", Field::InnerTag},
                             {"outertag", Field::OuterTag}, {"duration", Field::Duration},    {"slice", Field::Slice}};

// The width is a minimum, never a cut: 7 at width 3 gives "007", 1234 at width 3 stays "1234".
std::string Number(size_t value, size_t width) {
    std::string digits = std::to_string(value);
    return digits.size() < width ? std::string(width - digits.size(), '0') + digits : digits;
}

// "frame", "frame1", "frame001", "tagframe01": the counters with their width and start.
bool ParseCounter(const std::string& key, const std::string& stem, size_t& width, size_t& start) {
    if (key.compare(0, stem.size(), stem) != 0) return false;
    std::string digits = key.substr(stem.size());
    // At most nine digits, so std::stoul below cannot overflow. Both outputs are written only
    // after this check, so a failed attempt leaves the caller's part untouched.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) || digits.size() > 9) return false;
    // A single digit sets only the start: "frame1" counts from 1 unpadded, "frame001" counts from
    // 1 at width 3, and "frame" counts from 0.
    width = digits.size() > 1 ? digits.size() : 0;
    start = digits.empty() ? 0 : std::stoul(digits);
    return true;
}

// A layer or tag name comes from the file: it may name a file but never a folder, so a
// hostile name cannot send an output elsewhere ("../x", "a/b", control bytes).
std::string FileSafe(const std::string& name) {
    // These two hold no character the loop below replaces, yet name folders, so they become "_"
    // and "__".
    if (name == "." || name == "..") return std::string(name.size(), '_');
    std::string out = name;
    for (char& c : out)
        if (c == '/' || (unsigned char)c < 0x20 || c == 0x7f) c = '_';
    return out;
}

}  // namespace

NamePattern::NamePattern(const std::string& text) : text_(text) {
    std::string literal;
    // Skips empty text, so two adjacent placeholders get no empty literal between them.
    auto flush = [&] {
        if (!literal.empty()) parts_.push_back({Field::Text, literal});
        literal.clear();
    };
    for (size_t at = 0; at < text.size();) {
        size_t open = text.find('{', at);
        size_t close = open == std::string::npos ? std::string::npos : text.find('}', open);
        // A brace that is never closed is no placeholder: the rest of the text, brace included, is
        // kept as literal.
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
        // The literal gathered so far stands before this placeholder, so it must be pushed first
        // to keep the parts in order.
        flush();
        parts_.push_back(part);
        at = close + 1;
    }
    flush();
}

std::string NamePattern::Expand(const NameContext& c) const {
    const std::filesystem::path input(c.inputPath);
    std::string out;
    for (const Part& p : parts_) {
        switch (p.field) {
            case Field::Text: out += p.text; break;
            case Field::FullName: out += c.inputPath; break;
            // A bare file name has no parent path; "." keeps "{path}/x.png" relative instead of
            // turning it into "/x.png".
            case Field::Path: out += input.has_parent_path() ? input.parent_path().string() : "."; break;
            case Field::Name: out += input.filename().string(); break;
            case Field::Title: out += input.stem().string(); break;
            case Field::Extension: {
                std::string extension = input.extension().string();
                // Drops the leading dot, so the pattern supplies its own, as in
                // "{title}.{extension}".
                out += extension.empty() ? extension : extension.substr(1);
                break;
            }
            case Field::Layer: out += FileSafe(c.layer); break;
            case Field::Group: out += FileSafe(c.group); break;
            case Field::Tag: out += FileSafe(c.tag); break;
            case Field::InnerTag: out += FileSafe(c.innerTag); break;
            case Field::OuterTag: out += FileSafe(c.outerTag); break;
            case Field::Slice: out += FileSafe(c.slice); break;
            // The start is an offset added to the context's number: {frame001} with frame 4 gives
            // "005".
            case Field::Frame: out += Number(p.start + c.frame, p.width); break;
            case Field::TagFrame: out += Number(p.start + c.tagFrame, p.width); break;
            case Field::Duration: out += std::to_string(c.duration); break;
            case Field::Sequence: out += Number(p.start + c.sequence, p.width); break;
        }
    }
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
    // A dot at position 0 begins the component only if nothing precedes the literal: in
    // "{title}.png" the literal is ".png", but its dot does start an extension.
    const bool startsComponent = slash != std::string::npos ? dot == slash + 1 : dot == 0 && !followsPlaceholder;
    return startsComponent ? std::string::npos : dot;
}

}  // namespace

NamePattern NamePattern::WithBeforeExtension(const std::string& inserted) const {
    // The inserted text is parsed as a pattern of its own, so it may hold placeholders and throws
    // PatternError on an unknown one.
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
    // With an extension the last literal is left out here and added back in two pieces around the
    // insertion: "walk.png" with " {frame}" becomes "walk", " ", the frame, ".png". Without one,
    // every part is kept and the insertion goes last.
    std::vector<Part> parts(out.parts_.begin(), out.parts_.begin() + long(index));
    // When the literal starts with the dot, as after "{title}", there is no text before it to
    // keep.
    if (dot != std::string::npos && dot > 0) parts.push_back({Field::Text, out.parts_.back().text.substr(0, dot)});
    parts.insert(parts.end(), extra.parts_.begin(), extra.parts_.end());
    if (dot != std::string::npos) parts.push_back({Field::Text, out.parts_.back().text.substr(dot)});
    out.parts_ = std::move(parts);
    out.text_ = text_;  // errors keep naming what the user wrote
    return out;
}

// Digits already ending the name become the counter, giving both width and start: "walk01.png"
// expands to "walk01.png" for sequence 0 and "walk04.png" for 3. Without such digits, a frame
// number is inserted before the extension.
NamePattern NamePattern::WithFrameCounter() const {
    if (!parts_.empty() && parts_.back().field == Field::Text) {
        const std::string& last = parts_.back().text;
        size_t dot = ExtensionDot(last, parts_.size() > 1);
        size_t end = dot == std::string::npos ? last.size() : dot;
        // Scans back over at most nine digits, which keeps std::stoul in range; further digits to
        // the left stay literal text.
        size_t begin = end;
        while (begin > 0 && last[begin - 1] >= '0' && last[begin - 1] <= '9' && end - begin < 9) --begin;
        if (begin < end) {
            // The edits go to a copy, so `last`, which refers into this object's parts, stays
            // valid after the pop_back.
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
    return WithBeforeExtension(" {frame}");
}

}  // namespace flatten
