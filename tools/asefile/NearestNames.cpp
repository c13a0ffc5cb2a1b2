/*
 * Finds known names close to a mistyped one and words them as a hint: NameDistance scores each
 * candidate, NearestNames keeps the closest and DidYouMean quotes them.
 */
#include "asefile/NearestNames.h"

#include <algorithm>

#include "asefile/QuotedName.h"

namespace asefile {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

size_t NameDistance(const std::string& a, const std::string& b) {
    // Three rows of the optimal-string-alignment table.
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const bool same = Lower(a[i - 1]) == Lower(b[j - 1]);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            // A swap costs one edit on top of the cell two rows and two columns back, so "bcak"
            // against "back" scores 1 instead of 2.
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // Rotates the rows without copying: the finished row becomes `previous`, which is why the
        // result is read from there, and the oldest is overwritten by the next pass.
        before.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

std::vector<std::string> NearestNames(const std::string& wanted, const std::vector<std::string>& known) {
    // Ten letters allow 3 edits and five allow 1.
    const size_t limit = std::max<size_t>(1, wanted.size() / 3);
    size_t best = limit + 1;
    std::vector<std::string> nearest;
    for (const std::string& name : known) {
        const size_t d = NameDistance(wanted, name);
        if (d > limit || d > best || std::find(nearest.begin(), nearest.end(), name) != nearest.end()) continue;
        // A strictly closer name discards the farther ones; ties are appended in the order of
        // `known`, and repeated names are skipped above.
        if (d < best) nearest.clear();
        best = d;
        if (nearest.size() < 3) nearest.push_back(name);
    }
    return nearest;
}

std::string DidYouMean(const std::string& wanted, const std::vector<std::string>& known) {
    const std::vector<std::string> nearest = NearestNames(wanted, known);
    if (nearest.empty()) return "";
    std::string text = "; did you mean ";
    for (size_t i = 0; i < nearest.size(); ++i)
        text += (i == 0 ? "" : i + 1 == nearest.size() ? " or " : ", ") + QuotedName(nearest[i]);
    return text + "?";
}

std::string QuotedList(const std::vector<std::string>& names, size_t most) {
    std::string text;
    for (size_t i = 0; i < names.size() && i < most; ++i) text += (i ? ", " : "") + QuotedName(names[i]);
    if (names.size() > most) text += " and " + std::to_string(names.size() - most) + " more";
    return text;
}

}  // namespace asefile
