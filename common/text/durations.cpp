#include "common/text/durations.h"

#include <cmath>
#include <cstdint>

#include "common/text/format.h"

namespace tally {

std::string DurationText(double start, double finish, int style) {
    double duration;
    if (finish == 0) {
        duration = start;
    } else if (start == 0) {
        return "*?*";
    } else {
        duration = finish - start;
    }
    // Beyond some hundred million years the millisecond count would not fit
    // in 64 bits; no rig runs that long.
    constexpr double kMaxDays = 1e11;
    if (!std::isfinite(duration) || std::fabs(duration) > kMaxDays) return "*?*";

    const auto ms = static_cast<std::int64_t>(std::llround(std::fabs(duration) * 86400000.0));
    // Tenths of a second, halves to the even neighbour. Rounding the total
    // carries 9.95 s into the next whole second (and on up), rather than
    // writing ten tenths.
    std::int64_t tenths = ms / 100;
    const std::int64_t rest = ms % 100;
    if (rest > 50 || (rest == 50 && tenths % 2 != 0)) ++tenths;
    if (duration < 0 && tenths > 0) return "-" + DurationText(-duration, 0, style);

    const std::int64_t totalSeconds = tenths / 10;
    const std::int64_t seconds = totalSeconds % 60;
    const std::int64_t minutes = totalSeconds / 60 % 60;
    const std::int64_t hours = totalSeconds / 3600 % 24;
    const std::int64_t wholeDays = totalSeconds / 86400;
    const std::int64_t years = wholeDays / 30 / 12;
    const std::int64_t months = wholeDays / 30 % 12;
    const std::int64_t days = wholeDays % 30;

    // Style 1 writes the long words; any other style the short ones.
    const bool longWords = style == 1;
    struct Unit {
        std::int64_t n;
        const char* shortWord;
        const char* plural;
        const char* singular;
    };
    const Unit units[] = {
        {years, "Y", "Years", "Year"}, {months, "M", "Months", "Month"},    {days, "D", "Days", "Day"},
        {hours, "h", "hours", "hour"}, {minutes, "m", "minutes", "minute"},
    };
    std::string out;
    bool writing = false;
    for (const Unit& u : units) {
        writing = writing || u.n != 0;
        if (!writing) continue;
        if (!out.empty()) out += ' ';
        out += IntStr(u.n);
        out += ' ';
        out += !longWords ? u.shortWord : (u.n == 1 ? u.singular : u.plural);
    }
    out += ' ';
    out += IntStr(seconds);
    out += '.';
    out += IntStr(tenths % 10);
    out += " seconds";
    return out;
}

}  // namespace tally
