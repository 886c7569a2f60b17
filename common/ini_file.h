// The settings file: a small INI reader and writer.
//
// Section and key names match without regard to (ASCII) case. Every read
// looks at the file afresh and every write reaches the file at once: the
// whole file is read, changed and written back, keeping the other sections
// and keys in their order; a new key goes to the end of its section, a new
// section to the end of the file.
//
// A UTF-8 byte-order mark is skipped and kept; a UTF-16 file (with its mark)
// is read and rewritten as UTF-8. Where no new file can be made beside it,
// the file is rewritten in place.
//
// Values are stored as plain text after "=". A text that a plain line could
// not carry unchanged -- one holding a CR, LF or NUL, beginning or ending with
// a blank or tab, or beginning with a double quote -- is stored quoted, with
// the escapes \\ \" \r \n \0 inside the quotes; a text that is not valid
// UTF-8 (a file name in another encoding) is quoted too, with each stray
// byte written as \xHH. A value read back is
// unquoted only when it is exactly one such quoted form, so plain values,
// including Windows-style paths with backslashes, read as they are stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tally {

// A write that did not reach the file. The message names the file.
class SettingsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Texts are read up to this many characters.
constexpr int kIniMaxTextLength = 2047;
// A larger file is no settings file this program wrote: it is not parsed
// (every read gives its default) and never rewritten.
constexpr std::size_t kIniMaxFileBytes = 1 << 20;

class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }
    // The file is over kIniMaxFileBytes: reads give defaults, writes throw.
    bool TooLarge() const;

    // Decimal, or hexadecimal after "0x", "0X" or "$"; the default when the
    // file, section or key is missing, or the value is empty or no 32-bit
    // integer.
    std::int32_t ReadInteger(const std::string& section, const std::string& key, std::int32_t def) const;
    // Read as an integer with default 1 or 0; true when not 0.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    // The stored text, cut to kIniMaxTextLength characters. An empty value
    // gives empty text; only a missing key gives the default.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;

    // Each throws SettingsWriteError when the file cannot be written, or
    // when a section or key name could not be stored as one (a line break,
    // NUL, "]" in a section, "=" in a key, or an empty name).
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

private:
    std::string path_;
};

}  // namespace tally
