// The texts of the summary grid: one label column and one column per
// receiver with its counts, raw and cleaned statistics, mean RMS values, TTF
// figures and the offsets of its last round, plus the title line with the
// time span of the file. The grid widget only copies these texts.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "results/result_set.h"

namespace tally {

constexpr int kGridColumns = 5;       // labels, then receivers 0..3
constexpr int kGridRows = 100;        // row 0 is the widget's fixed header row
constexpr int kGridWrittenRows = 64;  // rows 0..63; the rest stay empty
// With a reference position in use, rows 64..71 hold the figures about it.
constexpr int kGridWrittenRowsWithReference = 72;

struct SummaryGrid {
    // cells[row][column]; column 0 holds the labels, column r + 1 receiver r.
    std::array<std::array<std::string, kGridColumns>, kGridRows> cells;
    // Some receiver had a valid X measurement and filled its column. When
    // false every cell is empty and the shown title must stay as it was.
    bool filled = false;
    std::string title;  // meaningful only when filled
    // Rows 0 to writtenRows - 1 are the grid's; the rest stay empty.
    int writtenRows = kGridWrittenRows;
};

SummaryGrid BuildSummaryGrid(const tResultSet& results);

// Every label the first column can hold, top to bottom, with or without
// the rows about a reference position: what that column must have room for.
std::vector<std::string> SummaryGridLabels(bool withReference = true);

// Lines numbers up on their decimal points in the fixed-pitch grid font: a
// text with a full stop gets blanks in front until 10 characters precede its
// first full stop; any other text is right-aligned to 10 characters. Longer
// texts are never cut.
std::string AlignDecimal(std::string_view text);

}  // namespace tally
