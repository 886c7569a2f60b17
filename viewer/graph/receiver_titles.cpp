#include "viewer/graph/receiver_titles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/text/utf8.h"
#include "common/text_elide.h"

namespace tally {

namespace {

constexpr const char* kSeparator = "  ";

std::string Joined(std::string text, const std::string& name, const std::string* figures) {
    text += name;
    if (figures && !figures->empty()) {
        text += ' ';
        text += *figures;
    }
    return text;
}

std::string Piece(const std::string& name, const std::string* figures) { return Joined(kSeparator, name, figures); }

// Wide sums: a hostile width function must not wrap a sum into room.
std::int64_t LineWidth(const std::vector<std::string>& pieces, const TextWidthOf& widthOf) {
    std::int64_t sum = 0;
    for (const std::string& p : pieces) sum += widthOf(p);
    return sum;
}

// The pieces with the figures at `form`; a form a receiver does not have
// leaves its figures out.
std::vector<std::string> WithFigures(const std::vector<ReceiverTitle>& titles, std::size_t form) {
    std::vector<std::string> pieces;
    pieces.reserve(titles.size());
    for (const ReceiverTitle& t : titles)
        pieces.push_back(Piece(t.name, form < t.figures.size() ? &t.figures[form] : nullptr));
    return pieces;
}

std::vector<std::string> WithNamesCut(const std::vector<ReceiverTitle>& titles, std::size_t chars) {
    std::vector<std::string> pieces;
    pieces.reserve(titles.size());
    for (const ReceiverTitle& t : titles) pieces.push_back(Piece(ElideText(t.name, chars), nullptr));
    return pieces;
}

}  // namespace

std::string WholeReceiverTitle(const ReceiverTitle& title) {
    return Joined({}, title.name, title.figures.empty() ? nullptr : &title.figures.front());
}

std::vector<std::string> FitReceiverTitles(const std::vector<ReceiverTitle>& titles, int room,
                                           const TextWidthOf& widthOf) {
    std::size_t forms = 0;
    for (const ReceiverTitle& t : titles) forms = std::max(forms, t.figures.size());
    // Form `forms` is the one without figures.
    for (std::size_t form = 0; form <= forms; ++form) {
        std::vector<std::string> pieces = WithFigures(titles, form);
        if (LineWidth(pieces, widthOf) <= room) return pieces;
    }

    // The longest common cut that fits. The line grows with the cut (but
    // for an ellipsis wider than the one character it replaces), so a
    // binary search over the cut finds it in a few measurements even for
    // names of hundreds of characters.
    std::size_t longest = 1;
    for (const ReceiverTitle& t : titles) longest = std::max(longest, CharCount(t.name));
    std::size_t lo = 1, hi = longest;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (LineWidth(WithNamesCut(titles, mid), widthOf) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    return WithNamesCut(titles, lo);
}

}  // namespace tally
