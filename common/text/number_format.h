// The user's number separators, set once for the whole process.
#pragma once

#include <string>

namespace tally {

// The two separators of the user's locale. Each is one character, held as
// its UTF-8 bytes so that locales with a non-ASCII separator (a no-break
// space, say) work too.
struct NumberFormat {
    std::string decimalSep = ".";
    std::string thousandSep = ",";
};

// Installs the process-wide number format. Called once at program start;
// tests call it to switch between separator pairs.
void SetNumberFormat(const NumberFormat& format);
const NumberFormat& CurrentNumberFormat();

const std::string& ThousandSep();
const std::string& DecimalSep();

}  // namespace tally
