// Small shared text and number routines (the uUtility helpers).
//
// Texts are UTF-8 inside the core. Where a routine speaks of positions,
// lengths or padding widths it counts characters (code points), not bytes.
// Number parsing and formatting follow one process-wide number format that
// the program sets once at start from the user's locale.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// Thrown by ParseFloat when a text does not convert.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// --- UTF-8 helpers used by the routines below -----------------------------

// Number of characters (code points) in a UTF-8 text. Invalid bytes count
// as one character each.
std::size_t CharCount(std::string_view text);
// Encodes one code point as UTF-8.
std::string Utf8Of(char32_t c);
// Length of the valid UTF-8 sequence at byte i, or 0 when the byte there
// starts none (a stray, overlong, surrogate or cut-off sequence).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i);
bool IsValidUtf8(std::string_view text);
// Appends one code point as UTF-8; surrogates and values past U+10FFFF
// become the replacement character.
void AppendUtf8(std::string& out, char32_t c);

// --- Character access and padding -----------------------------------------

char32_t CharAt(std::string_view text, int position);  // 1-based; blank beyond the end
char32_t FirstChar(std::string_view text);
std::string ZeroPad(std::string_view text, int width);
std::string SpacePad(std::string_view text, int width);
std::string IntZeroPad(std::int64_t value, int width);

// --- Text editing ------------------------------------------------------------

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText);
std::string Unquote(std::string_view text);
void AppendWithComma(std::string& list, std::string_view item);
bool HasChar(char32_t c, std::string_view text);
// Takes the next field off the front of `line`. An empty `separators` means
// blank, semicolon, comma and tab, in that order.
std::string NextField(std::string& line, std::string_view separators);

// Splits at CR LF, LF or CR; every part is a line, so a text ending in a
// line break gives a final empty part and an empty text one empty part.
std::vector<std::string> SplitLines(std::string_view text);

// Trims blanks and control characters (code below 33) from both ends.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);

// --- Locale separators -----------------------------------------------------------

const std::string& ThousandSep();
const std::string& DecimalSep();

// --- Number parsing -----------------------------------------------------------

std::string IntegerText(std::string_view text);
std::string FloatText(std::string_view text);
std::int32_t ParseInt(std::string_view text);
std::int32_t ParseIntDef(std::string_view text, std::int32_t def);
double ParseFloat(std::string_view text);  // throws ConversionError
double ParseFloatDef(std::string_view text, double def);
// ParseFloat without the exception: false where ParseFloat would throw.
bool TryParseFloat(std::string_view text, double& value);

// --- Numbers of the result file -----------------------------------------------

// The result file writes its numbers with a full stop as the decimal point
// and no grouping, whatever locale the desk runs in. These read a field that
// is written that way as such, and any other field as the routine of the same
// name above reads it in the user's locale (where the locale's decimal
// separator is a comma, without the quotes that such a field needs inside a
// comma-separated line). Under a locale with a full stop as decimal separator
// they give exactly what the locale routines give.
std::int32_t ParseFileInt(std::string_view text);
std::int32_t ParseFileIntDef(std::string_view text, std::int32_t def);
bool TryParseFileFloat(std::string_view text, double& value);
double ParseFileFloatDef(std::string_view text, double def);

// --- Number formatting -----------------------------------------------------------

std::string FloatStr(double value, int decimals);
std::string IntStr(std::int64_t value);
std::string GroupDigits(std::string_view text);
std::string FloatStrGrouped(double value, int decimals);
std::string IntStrGrouped(std::int64_t value);
// Start and finish are day-based date-times; style 0 writes short unit
// words, style 1 long ones.
std::string DurationText(double start, double finish, int style);

// --- Arithmetic -----------------------------------------------------------------

double AddTo(double& accumulator, double x);
double MinF(double a, double b);
double MaxF(double a, double b);
bool Between(double x, double a, double b);

}  // namespace tally
