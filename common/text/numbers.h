// Numbers read from texts: in the user's number format, and in the result
// file's own. The plain shapes that make up almost every field take fast
// paths that give exactly what the general conversion gives.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tally {

// Thrown by ParseFloat when a text does not convert.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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

}  // namespace tally
