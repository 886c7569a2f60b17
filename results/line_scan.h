// Lines of result file text and the fields of a data line, found together
// in one pass over the bytes: each block of 64 bytes is classified once
// (commas and line breaks), and a line comes out with its commas already
// known, so cutting its fields looks at no byte again. Fields are views
// into the text; no line or field is copied, except a field in apostrophes,
// which the field rules rewrite in double quotes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "results/byte_scan.h"

namespace tally {

constexpr int kFieldCount = 22;  // fields 0..21 of a data line; the rest is ignored
// Fields 0..16 hold all that the figures need: receiver, status, the six
// measured quantities, the time stamp.
constexpr int kFiguresFieldCount = 17;

// One line as the scan found it.
struct ScannedLine {
    // Enough for the 21 commas of a data line and many in quoted fields;
    // commas beyond are searched for when a line needs them.
    static constexpr int kMaxCommas = 48;
    std::string_view text;  // without its line break
    // Offsets in `text`, ascending. A block's commas are written before
    // the count is checked, so there is room for one block more.
    std::array<std::size_t, kMaxCommas + 64> commas;
    int commaCount = 0;
    bool moreCommas = false;  // the line has commas beyond those recorded
};

// Walks the lines of a text, split at CR LF, LF or CR; a last line without
// a line break counts as a line.
class LineScanner {
public:
    explicit LineScanner(std::string_view text) : text_(text), scan_(CurrentScanBlock()), wide_(WideLineScan()) {
        LoadBlock(0, scan_);
    }

    bool Next(ScannedLine& line) { return wide_ ? NextWide(line) : NextPortable(line); }

private:
    template <class Scan>
    void LoadBlock(std::size_t base, Scan scan) {
        base_ = base;
        if (text_.size() - std::min(base, text_.size()) >= 64) {
#if defined(__GNUC__) || defined(__clang__)
            // A piece is larger than the second-level cache, so its bytes
            // come back from further out; asked for eight blocks ahead, they
            // are near when the scan gets there.
            __builtin_prefetch(text_.data() + std::min(base + 512, text_.size() - 1));
#endif
            const BlockMasks m = scan(text_.data() + base);
            comma_ = m.comma;
            break_ = m.lineBreak;
        } else {
            LoadLastBlock();
        }
    }
    void LoadLastBlock();
    // Next for any processor, and for one with AVX2, BMI1 and POPCNT: the
    // block scan inlined, and the commas of a block written eight at a time.
    bool NextPortable(ScannedLine& line);
    bool NextWide(ScannedLine& line);
    template <bool kWide, class Scan>
    bool NextWith(ScannedLine& line, Scan scan);

    std::string_view text_;
    ScanBlockFunction scan_;
    bool wide_;
    std::size_t pos_ = 0;                  // where the next line begins
    std::size_t base_ = 0;                 // offset of the block the masks describe
    std::uint64_t comma_ = 0, break_ = 0;  // of that block, bits before pos_ cleared
};

// Trims blanks and control characters (below 33) from both ends: the
// offsets of the trimmed line in `text`.
inline void TrimmedBounds(std::string_view text, std::size_t& begin, std::size_t& end) {
    begin = 0;
    end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) < 33) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) < 33) --end;
}

// Fields 0..21 of a data line, cut as NextField(line, ",") cuts them off
// the front one at a time: a field is the text up to the next comma; one
// that opens with a quote runs to the matching quote and comes back in
// double quotes, and the character after the closing quote is dropped.
struct DataFields {
    std::array<std::string_view, kFieldCount> f;
    std::array<std::string, kFieldCount> quoted;  // fields in apostrophes, rewritten
    bool rewritten = false;                       // some field lies in `quoted`, not in the line

    // The fields of the trimmed line text[begin, end) of a scanned line;
    // `figuresOnly`: only the first kFiguresFieldCount are sure to be cut.
    void Split(const ScannedLine& line, std::size_t begin, std::size_t end, bool figuresOnly = false);
    // The fields of a line on its own.
    void Split(std::string_view line);

private:
    template <int kFields>
    bool SplitPlain(const ScannedLine& line, std::size_t begin, std::size_t end);
    void SplitRest(const ScannedLine& line, std::size_t end, int i, std::size_t start);
};

}  // namespace tally
