// The surveyed position of the rig's antenna, in the file's units: the point
// each receiver's fixes are judged against (bias and spread about it), as
// distinct from their scatter about their own mean.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tally {

struct tReference {
    double X = 0, Y = 0, H = 0;
    friend bool operator==(const tReference&, const tReference&) = default;
};

// "X,Y,H": three finite numbers with a full stop as decimal separator and no
// grouping, whatever the locale (blanks around each are allowed). Empty for
// anything else.
std::optional<tReference> ParseReference(std::string_view text);

// One coordinate in the same form, the shortest text that reads back to
// the same double.
std::string ReferenceNumberText(double v);
std::optional<double> ParseReferenceNumber(std::string_view text);

}  // namespace tally
