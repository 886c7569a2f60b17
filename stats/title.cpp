/*
 * Compares, joins and shortens titles held in two pieces, a shared name and a suffix view, mostly
 * without putting them together. Joining happens in AppendTo, which str() calls, and ElidedTitle
 * needs it only for shorter names. The comparisons and EndsWith check total sizes first, and their
 * later slicing relies on that.
 */
#include "stats/title.h"

#include <algorithm>

#include "common/text_elide.h"

namespace tally {

// Empty text leaves the pointer null, which Name() reads as an empty view.
tTitle::tTitle(std::string text)
    : name_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}

tTitle::tTitle(std::shared_ptr<const std::string> name, std::string_view suffix)
    : name_(std::move(name)), suffix_(suffix) {}

std::string tTitle::str() const {
    std::string text;
    AppendTo(text);
    return text;
}

void tTitle::AppendTo(std::string& out) const {
    out.reserve(out.size() + size());
    out.append(Name());
    out.append(suffix_);
}

bool tTitle::EndsWith(std::string_view tail) const {
    if (tail.size() > size()) return false;
    if (tail.size() <= suffix_.size()) return suffix_.ends_with(tail);
    // The tail reaches into the name: "v X" against "Rov" and " X" gives 1, so "v" must end the
    // name.
    const std::size_t fromName = tail.size() - suffix_.size();
    return tail.substr(fromName) == suffix_ && Name().ends_with(tail.substr(0, fromName));
}

std::string ElidedTitle(const tTitle& title, std::size_t maxChars) {
    // A UTF-8 character takes at most four bytes: a name this long has more
    // characters than are kept, so the cut falls inside it.
    if (title.Name().size() > 4 * maxChars) return ElideText(title.Name(), maxChars);
    return ElideText(title.str(), maxChars);
}

bool operator==(const tTitle& a, std::string_view b) {
    const std::string_view name = a.Name();
    return a.size() == b.size() && b.substr(0, name.size()) == name && b.substr(name.size()) == a.suffix_;
}

bool operator==(const tTitle& a, const tTitle& b) {
    if (a.size() != b.size()) return false;
    // Titles sharing one name object match here without reading its characters.
    if (a.name_ == b.name_ && a.suffix_ == b.suffix_) return true;
    // Compared piece by piece, as either may be split anywhere.
    const std::string_view aParts[] = {a.Name(), a.suffix_};
    const std::string_view bParts[] = {b.Name(), b.suffix_};
    std::size_t ai = 0, bi = 0, aAt = 0, bAt = 0;
    while (ai < 2 && bi < 2) {
        // Used-up or empty pieces are skipped first, so n below is at least 1 and the loop
        // advances.
        if (aAt == aParts[ai].size()) {
            ++ai;
            aAt = 0;
            continue;
        }
        if (bAt == bParts[bi].size()) {
            ++bi;
            bAt = 0;
            continue;
        }
        const std::size_t n = std::min(aParts[ai].size() - aAt, bParts[bi].size() - bAt);
        if (aParts[ai].substr(aAt, n) != bParts[bi].substr(bAt, n)) return false;
        aAt += n;
        bAt += n;
    }
    // With equal totals, neither side has characters left once the other runs out.
    return true;
}

}  // namespace tally
