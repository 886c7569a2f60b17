#include "results/load_parts.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "common/at_once.h"
#include "results/line_reader.h"

namespace tally {
namespace {

// Where each text of the part goes in the set's texts. The part's reader
// started without the set's state, so it added some texts the set's reader
// would not have: a long name or fix text equal to the one the receiver
// last had before the part (long texts are not in the index; the reader
// recognised them only by that comparison). Those take the set's text.
std::vector<std::uint32_t> MapTexts(tResultSet& rs, tResultSet& part) {
    tLineState& st = rs.Cursor.lines;
    const tLineState& pst = part.Cursor.lines;
    std::vector<std::int64_t> same(part.Texts.size(), -1);
    for (std::size_t r = 0; r < kReceivers; ++r) {
        const tReceiverLines& p = part.Lines[r];
        const tReceiverLines& l = rs.Lines[r];
        if (st.named[r] && pst.named[r] && !p.names.empty()) {
            const std::uint32_t j = p.names.front().second;
            if (part.Texts[j].size() > kIndexedTextBytes && part.Texts[j] == rs.Texts[st.nameText[r]])
                same[j] = st.nameText[r];
        }
        if (!l.info.empty() && !p.info.empty()) {
            const std::uint32_t j = p.info.front().fixText;
            const std::uint32_t last = l.info.back().fixText;
            if (part.Texts[j].size() > kIndexedTextBytes && part.Texts[j] == rs.Texts[last]) same[j] = last;
        }
    }
    std::vector<std::uint32_t> map(part.Texts.size());
    for (std::size_t j = 0; j < part.Texts.size(); ++j) {
        std::string& text = part.Texts[j];
        if (same[j] >= 0) {
            map[j] = static_cast<std::uint32_t>(same[j]);
            continue;
        }
        const auto next = static_cast<std::uint32_t>(rs.Texts.size());
        if (text.size() > kIndexedTextBytes) {
            map[j] = next;
            rs.Texts.push_back(std::move(text));
            continue;
        }
        const auto [at, added] = st.textIndex.try_emplace(text, next);
        map[j] = at->second;
        if (added) rs.Texts.push_back(std::move(text));
    }
    part.Texts.clear();
    return map;
}

// Runs `each` for every receiver, consecutive receivers to each of up to
// `threads` threads; the first failure in receiver order is thrown once all
// have ended.
template <class Each>
void EachReceiverAtOnce(unsigned threads, Team* team, const Each& each) {
    std::array<std::exception_ptr, kReceivers> errors;
    const int count = static_cast<int>(std::clamp<unsigned>(threads, 1, kReceivers));
    AtOnce(team, count, [&](int t) {
        for (int r = kReceivers * t / count; r < kReceivers * (t + 1) / count; ++r) {
            try {
                each(static_cast<std::size_t>(r));
            } catch (...) {
                errors[static_cast<std::size_t>(r)] = std::current_exception();
            }
        }
    });
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

constexpr std::array<tGroup tResultSet::*, 6> kReadGroups = {&tResultSet::StatX,    &tResultSet::StatY,
                                                             &tResultSet::StatH,    &tResultSet::StatTTF,
                                                             &tResultSet::StatHrms, &tResultSet::StatVrms};

// Moves out of the set's arrays each window from part `first` on that
// joining the parts before it would write over, and every such window after
// the first when the parts together outgrow the arrays (joining then grows
// them, which may move them). `array` gives one array of a set; `offsets`
// where each part's window of it begins.
template <class Array>
void SettleWindows(tResultSet& rs, const std::vector<tResultSet*>& parts, std::size_t first,
                   const std::vector<std::size_t>& offsets, Array array) {
    std::size_t total = array(rs).size();
    for (std::size_t k = first; k < parts.size(); ++k) total += array(*parts[k]).size();
    const bool outgrown = total > array(rs).capacity();
    std::size_t end = array(rs).size();
    for (std::size_t k = first; k < parts.size(); ++k) {
        // The entries move down in order: a window the set already reaches
        // into would be written over before it is read.
        if (end > offsets[k] || (outgrown && k > first)) array(*parts[k]).Detach();
        end += array(*parts[k]).size();
    }
}

}  // namespace

void PlaceParts(tResultSet& rs, const std::vector<tResultSet*>& parts, const PartRooms& rooms) {
    for (std::size_t r = 0; r < kReceivers; ++r) {
        std::size_t total = 0;
        for (const auto& room : rooms) total += room[r];
        for (tGroup tResultSet::*g : kReadGroups) (rs.*g)[r].Pnt.reserve(total);
        const bool details = rs.Cursor.details;
        if (details) {
            // The sets whose points carry errors: X and Y (fields 17 and 18,
            // or Hrms), H (Vrms).
            for (tGroup tResultSet::*g : {&tResultSet::StatX, &tResultSet::StatY, &tResultSet::StatH})
                (rs.*g)[r].Pnt.ReserveErrors();
            rs.Lines[r].info.reserve(total);
        }
        std::size_t offset = 0;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            for (tGroup tResultSet::*g : kReadGroups)
                (parts[k]->*g)[r].Pnt.BorrowFrom((rs.*g)[r].Pnt, offset, rooms[k][r]);
            if (details) parts[k]->Lines[r].info.BorrowFrom(rs.Lines[r].info, offset, rooms[k][r]);
            offset += rooms[k][r];
        }
    }
}

PartsJoin::PartsJoin(tResultSet& rs, const std::vector<tResultSet*>& parts, const PartRooms& rooms)
    : rs_(rs), parts_(parts), offsets_(rooms.size() + 1) {
    for (std::size_t k = 0; k < rooms.size(); ++k)
        for (std::size_t r = 0; r < kReceivers; ++r) offsets_[k + 1][r] = offsets_[k][r] + rooms[k][r];
}

bool PartsJoin::JoinNextInPlace() {
    const std::size_t k = joined_;
    if (k + 1 >= parts_.size()) return false;
    tResultSet& part = *parts_[k];
    for (std::size_t r = 0; r < kReceivers; ++r) {
        const std::size_t next = offsets_[k + 1][r];
        for (tGroup tResultSet::*g : kReadGroups)
            if ((rs_.*g)[r].Pnt.size() + (part.*g)[r].Pnt.size() > next) return false;
        if (rs_.Lines[r].info.size() + part.Lines[r].info.size() > next) return false;
    }
    AppendPart(rs_, part, 1);
    ++joined_;
    return true;
}

void PartsJoin::JoinRest(unsigned threads, Team* team) {
    std::vector<std::size_t> offsets(parts_.size());
    for (std::size_t r = 0; r < kReceivers; ++r) {
        for (std::size_t k = 0; k < parts_.size(); ++k) offsets[k] = offsets_[k][r];
        for (tGroup tResultSet::*g : kReadGroups)
            SettleWindows(rs_, parts_, joined_, offsets, [&](tResultSet& set) -> taE& { return (set.*g)[r].Pnt; });
        SettleWindows(rs_, parts_, joined_, offsets, [&](tResultSet& set) -> tLineInfos& { return set.Lines[r].info; });
    }
    for (; joined_ < parts_.size(); ++joined_) AppendPart(rs_, *parts_[joined_], threads, team);
}

void AppendPart(tResultSet& rs, tResultSet& part, unsigned threads, Team* team) {
    tLineState& st = rs.Cursor.lines;
    tLineState& pst = part.Cursor.lines;
    const std::vector<std::uint32_t> map = MapTexts(rs, part);

    // Lines the part read before its first time stamp were read after the
    // set's last one.
    const double carried = st.haveTime ? st.lastStampValue : 0;
    // Each receiver's arrays and texts are its own, so receivers join at
    // once; the raw figures are still summed on point by point, in order.
    auto appendReceiver = [&](std::size_t r) {
        tReceiverLines& l = rs.Lines[r];
        tReceiverLines& p = part.Lines[r];
        // Counted in points: a set without details has no line figures.
        const std::uint64_t base = rs.StatX[r].Pnt.size();
        const std::size_t m = part.StatX[r].Pnt.size();
        for (const auto& [k, j] : p.names)
            if (l.names.empty() || l.names.back().second != map[j]) l.names.emplace_back(base + k, map[j]);
        if (m > 0) {
            const std::uint64_t firstTimed = st.haveTime ? 0 : p.firstTimed;
            if (firstTimed < m) l.firstTimed = std::min(l.firstTimed, base + firstTimed);
        }
        const std::size_t untimed = static_cast<std::size_t>(std::min<std::uint64_t>(p.firstTimed, m));
        l.info.AppendFrom(p.info, [&](tLineInfo& info, std::size_t k) {
            info.fixText = map[info.fixText];
            if (k < untimed) info.time = carried;
        });
        p.names.clear();

        for (tGroup tResultSet::*g : {&tResultSet::StatX, &tResultSet::StatY, &tResultSet::StatH, &tResultSet::StatTTF,
                                      &tResultSet::StatHrms, &tResultSet::StatVrms}) {
            tStats& to = (rs.*g)[r];
            tStats& from = (part.*g)[r];
            to.Pnt.AppendPoints(from.Pnt);
            from.Pnt = taE();  // its memory back before the next set grows
            if (pst.named[r]) to.Title = std::move(from.Title);
        }
        if (pst.named[r]) {
            rs.StatdXY[r].Title = std::move(part.StatdXY[r].Title);
            st.named[r] = true;
            st.nameText[r] = map[pst.nameText[r]];
        }
    };
    EachReceiverAtOnce(threads, team, appendReceiver);

    for (tSkippedLine skip : pst.skips) {
        if (st.skips.size() >= kMaxSkipMessages) break;
        skip.line += st.lineNumber;
        st.skips.push_back(skip);
    }
    st.lineNumber += pst.lineNumber;
    st.skipped += pst.skipped;
    if (pst.described) {
        rs.TestDesc = std::move(part.TestDesc);
        st.described = true;
    }
    if (pst.haveTime) {
        if (!st.haveTime) rs.FirstTime = part.FirstTime;
        st.haveTime = true;
        rs.LastTime = part.LastTime;
        st.lastStampValue = pst.lastStampValue;
    }

    tLoadCursor& c = rs.Cursor;
    const tLoadCursor& pc = part.Cursor;
    c.read = pc.read;
    c.pendingCr = pc.pendingCr;
    c.heldBack = pc.heldBack;
    c.tailCounted = pc.tailCounted;
    if (pc.tail.size() >= kCursorTailBytes) {
        c.tail = pc.tail;
    } else {
        c.tail += pc.tail;
        if (c.tail.size() > kCursorTailBytes) c.tail.erase(0, c.tail.size() - kCursorTailBytes);
    }
}

}  // namespace tally
