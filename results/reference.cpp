/*
 * Turns reference coordinates from text to doubles and back, whatever the locale. ParseReference
 * splits at commas and hands each piece to ParseReferenceNumber, so one bad number rejects the
 * whole text.
 */
#include "results/reference.h"

#include <charconv>
#include <cmath>

namespace tally {
namespace {

std::string_view Trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

}  // namespace

std::optional<double> ParseReferenceNumber(std::string_view text) {
    text = Trimmed(text);
    // from_chars takes a minus but no leading plus, so one plus is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double v = 0;
    const char* end = text.data() + text.size();
    // from_chars reads the C locale's form only, never the user's.
    const auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::general);
    // from_chars also reads "inf" and "nan", hence isfinite; ptr short of end means trailing
    // characters, as in "12m".
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<tReference> ParseReference(std::string_view text) {
    double parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = text.find(',');
        // "1,2" fails at i = 1 for want of a comma, "1,2,3,4" at i = 2 for having one.
        if ((i < 2) != (comma != std::string_view::npos)) return std::nullopt;
        const std::optional<double> v = ParseReferenceNumber(text.substr(0, comma));
        if (!v) return std::nullopt;
        parts[i] = *v;
        text = i < 2 ? text.substr(comma + 1) : std::string_view();
    }
    return tReference{parts[0], parts[1], parts[2]};
}

std::string ReferenceNumberText(double v) {
    char buf[32];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

}  // namespace tally
