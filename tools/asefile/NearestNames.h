#pragma once
// Suggestions for a name the user mistyped: an option, a tag, a layer, a slice.
#include <string>
#include <vector>

namespace asefile {

// Edit distance ignoring ASCII case, a swap of neighbours counting as one edit.
size_t NameDistance(const std::string& a, const std::string& b);

// The known names nearest to `wanted` (at most three, in their order), when the nearest is
// close enough to be a slip: about a third of the name's letters, at least one.
std::vector<std::string> NearestNames(const std::string& wanted, const std::vector<std::string>& known);

// "; did you mean 'A' or 'B'?" with the nearest names quoted, or "" when none is near.
std::string DidYouMean(const std::string& wanted, const std::vector<std::string>& known);

// "'A', 'B', 'C'": the names quoted, the first `most` of them and how many more.
std::string QuotedList(const std::vector<std::string>& names, size_t most = 20);

}  // namespace asefile
