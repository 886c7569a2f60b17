#include "results/line_reader.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/text.h"
#include "common/text/plain_decimal.h"

namespace tally {
namespace {

constexpr std::string_view kDescriptionLabel = ";Test Description:";
const double kSqrt2 = std::sqrt(2.0);

enum class LineKind { Description, Blank, Comment, Data };

LineKind Classify(std::string_view trimmed) {
    if (trimmed.starts_with(kDescriptionLabel)) return LineKind::Description;
    if (trimmed.empty()) return LineKind::Blank;
    if (trimmed.front() == ';') return LineKind::Comment;
    return LineKind::Data;
}

// TrimView, without the call for a field with nothing to trim (almost
// every field).
std::string_view Trimmed(std::string_view f) {
    if (f.empty() || (static_cast<unsigned char>(f.front()) > 32 && static_cast<unsigned char>(f.back()) > 32))
        return f;
    return TrimView(f);
}

}  // namespace

std::string SkipMessage(const tSkippedLine& skip) {
    static constexpr std::array<const char*, 6> kMeasuredNames = {"TTF", "X", "Y", "H", "Hrms", "Vrms"};
    return "Skipped malformed line " + std::to_string(skip.line) + ": " + kMeasuredNames[skip.field % 6] +
           (skip.empty ? " is empty" : " is not a number");
}

void LineReader::Reserve(int r, std::size_t moreLines) {
    const auto ri = static_cast<std::size_t>(r);
    const std::size_t want = rs_.StatX[ri].Pnt.size() + moreLines;
    for (tGroup* g : {&rs_.StatX, &rs_.StatY, &rs_.StatH, &rs_.StatTTF, &rs_.StatHrms, &rs_.StatVrms})
        if ((*g)[ri].Pnt.capacity() < want) (*g)[ri].Pnt.reserve(want);
    if (details_ && rs_.Lines[ri].info.capacity() < want) rs_.Lines[ri].info.reserve(want);
}

void LineReader::Read(std::string_view text) {
    if (rs_.Cursor.pendingCr && !text.empty() && text.front() == '\n') text.remove_prefix(1);
    rs_.Cursor.pendingCr = false;
    if (text.empty()) return;
    rs_.Cursor.pendingCr = text.back() == '\r';

    paddedBegin_ = reinterpret_cast<std::uintptr_t>(text.data());
    paddedEnd_ = text.size() >= kPaddedReadBytes ? paddedBegin_ + text.size() - kPaddedReadBytes : paddedBegin_;
    LineScanner scanner(text);
    while (scanner.Next(line_)) {
        ++st_.lineNumber;
        std::size_t begin = 0, end = 0;
        TrimmedBounds(line_.text, begin, end);
        switch (Classify(line_.text.substr(begin, end - begin))) {
            case LineKind::Description:
                rs_.TestDesc = ReplaceAll(
                    line_.text.substr(begin + kDescriptionLabel.size(), end - begin - kDescriptionLabel.size()), "|",
                    "\r\n");
                st_.described = true;
                break;
            case LineKind::Blank:
            case LineKind::Comment:
                break;
            case LineKind::Data:
                DataLine(begin, end);
                break;
        }
    }
    TakeLastStamp();
}

void LineReader::TakeLastStamp() {
    if (lastStamp_.empty()) return;
    linePadded_ = false;  // the stamp's line is gone; its bytes still lie in the text
    st_.lastStampValue = FieldFloatDef(lastStamp_, 0);
    rs_.LastTime = st_.lastStampValue;
    lastStamp_ = {};
}

namespace {

// a == b, without a call for the short texts names and fix texts are:
// two loads a side, which may overlap, instead of memcmp.
bool SameText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8 && n <= 16) {
        using plain_decimal::Load8;
        return ((Load8(p) ^ Load8(q)) | (Load8(p + n - 8) ^ Load8(q + n - 8))) == 0;
    }
    if (n >= 4 && n < 8) {
        std::uint32_t x[4];
        std::memcpy(&x[0], p, 4);
        std::memcpy(&x[1], q, 4);
        std::memcpy(&x[2], p + n - 4, 4);
        std::memcpy(&x[3], q + n - 4, 4);
        return ((x[0] ^ x[1]) | (x[2] ^ x[3])) == 0;
    }
    return a == b;
}

// What Unquote gives, as a view of the text.
std::string_view UnquotedView(std::string_view text) {
    if (text.size() > 1 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        return text.substr(1, text.size() - 2);
    return text;
}

}  // namespace

std::uint32_t LineReader::TextIndex(std::string_view text) {
    if (text.size() > kIndexedTextBytes) {
        rs_.Texts.emplace_back(text);
        return static_cast<std::uint32_t>(rs_.Texts.size() - 1);
    }
    // Names and fix texts repeat on almost every line; each is kept once.
    std::string key(text);
    const auto found = st_.textIndex.find(key);
    if (found != st_.textIndex.end()) return found->second;
    const auto index = static_cast<std::uint32_t>(rs_.Texts.size());
    rs_.Texts.push_back(key);
    st_.textIndex.emplace(std::move(key), index);
    return index;
}

// The fix text of receiver r's line, kept once in tResultSet::Texts.
std::uint32_t LineReader::FixTextIndex(int r, std::string_view text) {
    std::int64_t& last = lastFixText_[static_cast<std::size_t>(r)];
    if (last >= 0 && static_cast<std::size_t>(last) < rs_.Texts.size() &&
        SameText(rs_.Texts[static_cast<std::size_t>(last)], text))
        return static_cast<std::uint32_t>(last);
    const std::uint32_t index = TextIndex(text);
    last = index;
    return index;
}

// Numbers straight from the field's bytes: the plain decimals the rig
// writes convert in place; any other field takes the file-number routines,
// which give the same value for the plain ones.
TALLY_PLAIN_INLINE bool LineReader::Padded(std::string_view f) const {
    if (linePadded_) return true;
    const auto at = reinterpret_cast<std::uintptr_t>(f.data());
    return at >= paddedBegin_ && at < paddedEnd_;
}

namespace {

// The texts the padded form leaves, out of the way of the inlined common
// case.
#if defined(__GNUC__) || defined(__clang__)
#define TALLY_COLD __attribute__((noinline, cold))
#else
#define TALLY_COLD
#endif
TALLY_COLD bool OtherFieldFloat(std::string_view f, double& value) {
    return ParsePlainDecimal(f, '.', value) || TryParseFileFloat(f, value);
}
TALLY_COLD double OtherFieldFloatDef(std::string_view f, double def) {
    double value = 0;
    return ParsePlainDecimal(f, '.', value) ? value : ParseFileFloatDef(f, def);
}

}  // namespace

TALLY_PLAIN_INLINE bool LineReader::FieldFloat(std::string_view f, double& value) const {
    return (Padded(f) && TryPlainDecimalPadded(f, value)) || OtherFieldFloat(f, value);
}

TALLY_PLAIN_INLINE double LineReader::FieldFloatDef(std::string_view f, double def) const {
    double value = 0;
    if (Padded(f) && TryPlainDecimalPadded(f, value)) return value;
    return OtherFieldFloatDef(f, def);
}

TALLY_PLAIN_INLINE std::int32_t LineReader::FieldInt(std::string_view f) const {
    std::int32_t value = 0;
    return Padded(f) && ParsePlainIntPadded(f, value) ? value : ParseFileInt(f);
}

void LineReader::DataLine(std::size_t begin, std::size_t end) {
    fields_.Split(line_, begin, end, !details_);
    // A field's bytes end before the line's, so none reaches past paddedEnd_.
    linePadded_ =
        !fields_.rewritten && reinterpret_cast<std::uintptr_t>(line_.text.data() + line_.text.size()) <= paddedEnd_;
    const auto& f = fields_.f;
    const std::int32_t receiver = FieldInt(f[0]);
    const int r = receiver >= 1 && receiver <= kReceivers ? receiver - 1 : -1;
    if (r < 0) return;
    const auto ri = static_cast<std::size_t>(r);

    double ttf = 0, x = 0, y = 0, h = 0, hrms = 0, vrms = 0;
    double* measured[6] = {&ttf, &x, &y, &h, &hrms, &vrms};
    // Unrolled, each field's shape has branches of its own to predict.
#pragma GCC unroll 6
    for (int i = 0; i < 6; ++i) {
        if (!FieldFloat(f[4 + i], *measured[i])) {
            ++st_.skipped;
            if (st_.skips.size() < kMaxSkipMessages)
                st_.skips.push_back({st_.lineNumber, static_cast<std::uint8_t>(i), TrimView(f[4 + i]).empty()});
            return;
        }
    }
    const std::int32_t status = FieldInt(f[3]);
    const bool valid = status == 0 || status == 2;
    double xErr = 0, yErr = 0;
    if (details_) {
        const double defaultErr = hrms / kSqrt2;
        const std::string_view xErrText = Trimmed(f[17]);
        const std::string_view yErrText = Trimmed(f[18]);
        xErr = xErrText.empty() ? defaultErr : FieldFloatDef(xErrText, defaultErr);
        yErr = yErrText.empty() ? defaultErr : FieldFloatDef(yErrText, defaultErr);
    }
    const std::string_view stamp = Trimmed(f[16]);

    tReceiverLines& lines = rs_.Lines[ri];
    const std::uint64_t k = rs_.StatX[ri].Pnt.size();
    // The seven titles change only when the name does: every data line
    // would otherwise build seven strings.
    const std::string_view rawName = Trimmed(f[1]);
    // Compared with the name in use rather than with a copy of the field:
    // a name may be megabytes long.
    if (!st_.named[ri] || !SameText(UnquotedView(rawName), rs_.Texts[st_.nameText[ri]])) {
        st_.named[ri] = true;
        auto name = std::make_shared<const std::string>(Unquote(rawName));
        st_.nameText[ri] = TextIndex(*name);
        rs_.StatX[ri].Title = tTitle(name, " X");
        rs_.StatY[ri].Title = tTitle(name, " Y");
        rs_.StatH[ri].Title = tTitle(name, " H");
        rs_.StatTTF[ri].Title = tTitle(name, " TTF");
        rs_.StatHrms[ri].Title = tTitle(name, " Hrms");
        rs_.StatVrms[ri].Title = tTitle(name, " Vrms");
        rs_.StatdXY[ri].Title = tTitle(std::move(name), " dXY");
    }
    if (lines.names.empty() || lines.names.back().second != st_.nameText[ri])
        lines.names.emplace_back(k, st_.nameText[ri]);

    // Without details, a stamp is read only to be the load's first or last:
    // the rest are only looked at. A field rewritten out of the line lives
    // only until the next line.
    if (!stamp.empty() && !details_ && st_.haveTime && !fields_.rewritten) {
        lastStamp_ = stamp;
    } else if (!stamp.empty()) {
        lastStamp_ = {};
        st_.lastStampValue = FieldFloatDef(stamp, 0);
        rs_.LastTime = st_.lastStampValue;
        if (!st_.haveTime) {
            st_.haveTime = true;
            rs_.FirstTime = st_.lastStampValue;
        }
    }

    if (st_.haveTime && lines.firstTimed > k) lines.firstTimed = k;
    StatsAdd(rs_.StatX[ri], x, xErr, valid);
    StatsAdd(rs_.StatY[ri], y, yErr, valid);
    StatsAdd(rs_.StatH[ri], h, details_ ? vrms : 0, valid);
    StatsAdd(rs_.StatTTF[ri], ttf, 0, valid);
    StatsAdd(rs_.StatHrms[ri], hrms, 0, valid);
    StatsAdd(rs_.StatVrms[ri], vrms, 0, valid);
    if (!details_) return;

    tLineInfo info;
    if (st_.haveTime) info.time = st_.lastStampValue;
    info.round = FieldInt(f[2]);
    info.svs = FieldInt(Trimmed(f[15]));
    info.age = FieldFloatDef(Trimmed(f[20]), 0);
    const std::string_view numberText = Trimmed(f[21]);
    info.number = numberText.empty() ? 0 : FieldInt(numberText);
    info.fixText = FixTextIndex(r, Trimmed(f[19]));
    lines.info.push_back(info);
}

}  // namespace tally
