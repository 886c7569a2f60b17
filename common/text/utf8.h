// The UTF-8 codec every text routine of the core relies on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tally {

// Stands in for every byte or unit that is no character.
inline constexpr char32_t kReplacementChar = 0xFFFD;

// Length of the well-formed UTF-8 sequence at byte i, or 0 when the byte
// there starts none (a stray, overlong, surrogate or cut-off sequence, or a
// value beyond U+10FFFF). A NUL is a well-formed sequence of one byte.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i);
bool IsValidUtf8(std::string_view text);

// Decodes the character starting at byte i and returns its length in bytes.
// A byte that starts no well-formed sequence counts as one character of one
// byte, the replacement character.
std::size_t DecodeUtf8At(std::string_view text, std::size_t i, char32_t& c);
// The byte length DecodeUtf8At steps over.
std::size_t Utf8CharLengthAt(std::string_view text, std::size_t i);

// Number of characters (code points) in a UTF-8 text. Invalid bytes count
// as one character each.
std::size_t CharCount(std::string_view text);

// Appends one code point as UTF-8; surrogates and values past U+10FFFF
// become the replacement character.
void AppendUtf8(std::string& out, char32_t c);
// Encodes one code point as UTF-8.
std::string Utf8Of(char32_t c);

}  // namespace tally
