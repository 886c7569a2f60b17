// Numbers as texts, in the user's number format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tally {

std::string FloatStr(double value, int decimals);
std::string IntStr(std::int64_t value);
std::string GroupDigits(std::string_view text);
std::string FloatStrGrouped(double value, int decimals);
std::string IntStrGrouped(std::int64_t value);

}  // namespace tally
