#include "results/line_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/text.h"

namespace tally {

// The last block: the bytes past the end must not be read, nor count as
// anything.
void LineScanner::LoadLastBlock() {
    const std::size_t n = text_.size();
    comma_ = break_ = 0;
    if (base_ >= n) return;
    char tail[64] = {};
    std::memcpy(tail, text_.data() + base_, n - base_);
    const BlockMasks m = scan_(tail);
    comma_ = m.comma;
    break_ = m.lineBreak;
}

// GCC would pair the two masks in one vector register, loading the pair
// the scan returned through memory just after it was stored in halves, a
// stall on every block.
#if defined(__GNUC__) && !defined(__clang__)
#define TALLY_NEXT_ATTRIBUTES __attribute__((optimize("no-tree-slp-vectorize")))
#define TALLY_NEXT_INLINE __attribute__((always_inline, optimize("no-tree-slp-vectorize"))) inline
#elif defined(__clang__)
#define TALLY_NEXT_ATTRIBUTES
#define TALLY_NEXT_INLINE __attribute__((always_inline)) inline
#else
#define TALLY_NEXT_ATTRIBUTES
#define TALLY_NEXT_INLINE inline
#endif

template <bool kWide, class Scan>
TALLY_NEXT_INLINE bool LineScanner::NextWith(ScannedLine& line, Scan scan) {
    const std::size_t n = text_.size();
    if (pos_ >= n) return false;
    const std::size_t start = pos_;
    // The scan's state in locals, written back once: the stores into the
    // line could otherwise alias it and force reloads.
    std::size_t base = base_;
    std::uint64_t commaBits = comma_, breakBits = break_;
    auto load = [&](std::size_t at) {
        LoadBlock(at, scan);
        base = base_;
        commaBits = comma_;
        breakBits = break_;
    };
    int count = 0;
    bool more = false;
    std::size_t* const commas = line.commas.data();
    auto record = [&](std::uint64_t bits) {
        if (count >= ScannedLine::kMaxCommas) {
            more = more || bits != 0;
            return;
        }
        const std::size_t offset = base - start;
        if constexpr (kWide) {
            // Eight offsets at a time whatever the count, so that how many
            // commas a block holds costs no mispredicted loop end; the
            // offsets past the count are never read (and there is room for
            // a whole block of them).
            const int found = std::popcount(bits);
            std::size_t* out = commas + count;
#pragma GCC unroll 8
            for (int j = 0; j < 8; ++j, bits &= bits - 1)
                out[j] = offset + static_cast<std::size_t>(std::countr_zero(bits));
            for (out += 8; bits != 0; ++out, bits &= bits - 1)
                *out = offset + static_cast<std::size_t>(std::countr_zero(bits));
            count += found;
        } else {
            for (; bits != 0; bits &= bits - 1)
                commas[count++] = offset + static_cast<std::size_t>(__builtin_ctzll(bits));
        }
        if (count > ScannedLine::kMaxCommas) {
            count = ScannedLine::kMaxCommas;
            more = true;
        }
    };
    std::size_t stop = n;
    for (;;) {
        if (breakBits != 0) {
            const auto bit = static_cast<unsigned>(__builtin_ctzll(breakBits));
            record(commaBits & ((std::uint64_t{1} << bit) - 1));
            stop = base + bit;
            break;
        }
        record(commaBits);
        if (base + 64 >= n) break;
        load(base + 64);
    }
    line.commaCount = count;
    line.moreCommas = more;
    line.text = text_.substr(start, stop - start);
    std::size_t pos = stop + 1;
    if (pos < n && text_[stop] == '\r' && text_[pos] == '\n') ++pos;
    pos_ = pos;
    if (pos >= n) return true;
    if (pos - base >= 64) load(pos & ~std::size_t{63});
    const std::uint64_t keep = ~std::uint64_t{0} << (pos - base);
    comma_ = commaBits & keep;
    break_ = breakBits & keep;
    return true;
}

TALLY_NEXT_ATTRIBUTES bool LineScanner::NextPortable(ScannedLine& line) { return NextWith<false>(line, scan_); }

#if defined(TALLY_SCAN_AVX2)
namespace {
struct WideScan {
    __attribute__((target("avx2"))) BlockMasks operator()(const char* p) const { return ScanBlockAvx2Inline(p); }
};
}  // namespace

// Flattened: the block scan, of this target, is inlined through the
// helpers, which are not.
__attribute__((target("avx2,bmi,popcnt"), flatten)) TALLY_NEXT_ATTRIBUTES bool LineScanner::NextWide(
    ScannedLine& line) {
    return NextWith<true>(line, WideScan{});
}
#else
bool LineScanner::NextWide(ScannedLine& line) { return NextPortable(line); }
#endif

namespace {

bool IsQuote(char c) { return c == '"' || c == '\''; }

// 1 for the bytes IsQuote takes, else 0: one load where a field is cut.
constexpr auto kQuoteByte = [] {
    std::array<std::uint8_t, 256> t{};
    t['"'] = t['\''] = 1;
    return t;
}();

}  // namespace

// A data line as the rig writes it: at least the 21 commas that end fields
// 0..20, each field either free of quotes at its start or a name in double
// quotes with no comma or quote inside. Its fields are then exactly the
// text between the recorded commas, cut without a loop that decides field
// by field; false for any other line, which takes the general cut.
// Fields are cut in order, so the first `kFields` come out the same
// whatever the fields after them hold: a load that uses only those cuts no
// more, and a line that is plain up to there takes this way.
template <int kFields>
bool DataFields::SplitPlain(const ScannedLine& line, std::size_t begin, std::size_t end) {
    static_assert(kFields >= 1 && kFields <= kFieldCount);
    const int n = line.commaCount;
    constexpr bool kAll = kFields == kFieldCount;
    if (n < (kAll ? kFieldCount - 1 : kFields)) return false;
    const char* d = line.text.data();
    const std::size_t* commas = line.commas.data();
    std::uint32_t quoted = 0;  // bit i: field i opens with a quote
    std::size_t start = begin;
    constexpr int kCut = kAll ? kFieldCount - 1 : kFields;
#pragma GCC unroll 21
    for (int i = 0; i < kCut; ++i) {
        const std::size_t stop = commas[i];
        // start <= stop: the comma itself at worst
        quoted |= std::uint32_t{kQuoteByte[static_cast<unsigned char>(d[start])]} << i;
        f[static_cast<std::size_t>(i)] = std::string_view(d + start, stop - start);
        start = stop + 1;
    }
    if constexpr (kAll) {
        // Field 21 runs to the next comma, or to the end with no comma after.
        const std::size_t last = n > kFieldCount - 1 ? commas[kFieldCount - 1] : end;
        if (start < end && IsQuote(d[start])) return false;
        f[kFieldCount - 1] = std::string_view(d + start, last - start);
    }
    // A field in double quotes is cut at its closing quote, and the comma
    // after it goes with it: the same cut when that quote is the last byte
    // before the comma and no other quote comes before it.
    for (; quoted != 0; quoted &= quoted - 1) {
        const std::string_view field = f[static_cast<std::size_t>(__builtin_ctz(quoted))];
        if (field.front() != '"' || field.size() < 2 || field.back() != '"' ||
            std::memchr(field.data() + 1, '"', field.size() - 2) != nullptr)
            return false;
    }
    return true;
}

void DataFields::Split(const ScannedLine& line, std::size_t begin, std::size_t end, bool figuresOnly) {
    rewritten = false;
    if (figuresOnly ? SplitPlain<kFiguresFieldCount>(line, begin, end) : SplitPlain<kFieldCount>(line, begin, end))
        return;
    const std::string_view t = line.text;
    const char* d = t.data();
    // The usual line: a field ends at the next recorded comma. (Every comma
    // lies inside the trimmed line: trimming takes only bytes below 33.)
    int i = 0;
    int c = 0;  // the first recorded comma not yet passed
    std::size_t start = begin;
    while (i < kFieldCount && c < line.commaCount) {
        if (IsQuote(d[start])) {
            // A field in double quotes followed by a comma, as a name is
            // written, keeps to this loop: it runs to the closing quote,
            // and the comma after it goes with it.
            if (d[start] != '"' || start + 1 >= end) break;
            const void* hit = std::memchr(d + start + 1, '"', end - start - 1);
            if (hit == nullptr) break;
            const auto close = static_cast<std::size_t>(static_cast<const char*>(hit) - d);
            if (close + 1 >= end || d[close + 1] != ',') break;
            f[i++] = std::string_view(d + start, close + 1 - start);
            start = close + 2;
            while (c < line.commaCount && line.commas[static_cast<std::size_t>(c)] < start) ++c;
            continue;
        }
        const std::size_t comma = line.commas[static_cast<std::size_t>(c++)];
        f[i++] = std::string_view(d + start, comma - start);
        start = comma + 1;
    }
    if (i == kFieldCount) return;
    if (c == line.commaCount && !line.moreCommas && !(start < end && IsQuote(d[start]))) {
        f[i++] = t.substr(start, end - start);
        for (; i < kFieldCount; ++i) f[i] = {};
        return;
    }
    SplitRest(line, end, i, start);
}

// Cuts fields from field i at `start` on, where a field may open with a quote.
void DataFields::SplitRest(const ScannedLine& line, std::size_t end, int i, std::size_t start) {
    const std::string_view t = line.text;
    const char* d = t.data();
    int next = 0;  // the first recorded comma not yet passed
    // The offset of the first comma at or after `from` before `end`, or end.
    auto commaFrom = [&](std::size_t from) -> std::size_t {
        while (next < line.commaCount && line.commas[static_cast<std::size_t>(next)] < from) ++next;
        if (next < line.commaCount) return std::min(line.commas[static_cast<std::size_t>(next)], end);
        if (!line.moreCommas || from >= end) return end;
        const void* hit = std::memchr(d + from, ',', end - from);
        return hit == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(hit) - d);
    };
    while (i < kFieldCount) {
        if (start < end && IsQuote(d[start])) {
            const char q = d[start];
            const void* hit = std::memchr(d + start + 1, q, end - start - 1);
            if (hit == nullptr) {
                // Unterminated: the rest of the line, and nothing after it.
                f[i++] = t.substr(start + 1, end - start - 1);
                start = end;
                break;
            }
            const auto close = static_cast<std::size_t>(static_cast<const char*>(hit) - d);
            if (close == start + 1 && q == '\'') {
                // '' is an empty field that leaves the separator after it.
                f[i++] = {};
                start = close + 1;
                continue;
            }
            if (q == '"') {
                f[i] = t.substr(start, close + 1 - start);
            } else {
                std::string& s = quoted[static_cast<std::size_t>(i)];
                s.assign(1, '"');
                s.append(d + start + 1, close - start - 1);
                s += '"';
                f[i] = s;
                rewritten = true;
            }
            ++i;
            start = close + 1;
            // The character after the closing quote goes too, whatever it is.
            if (start < end) start += Utf8CharLengthAt(t.substr(0, end), start);
            continue;
        }
        const std::size_t comma = commaFrom(start);
        if (comma >= end) {
            f[i++] = t.substr(std::min(start, end), end - std::min(start, end));
            start = end;
            break;
        }
        f[i++] = t.substr(start, comma - start);
        start = comma + 1;
    }
    for (; i < kFieldCount; ++i) f[i] = {};
}

void DataFields::Split(std::string_view line) {
    LineScanner scanner(line);
    ScannedLine scanned;
    // The line given may itself hold line breaks; they are only text here.
    if (!scanner.Next(scanned) || scanned.text.size() != line.size()) {
        scanned.text = line;
        scanned.commaCount = 0;
        scanned.moreCommas = true;
    }
    Split(scanned, 0, line.size());
}

}  // namespace tally
