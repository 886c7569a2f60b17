#include "common/ini_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "common/platform/platform.h"
#include "common/text.h"

namespace tally {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Lines end at LF (a CR before it goes too); a lone CR stays in its line,
// and a final line break starts no empty last line.
std::vector<std::string> SplitIniLines(std::string_view all) {
    return SplitLines(all, LineRules{.loneCrBreaks = false, .lastBreakEndsText = true});
}

// UTF-16 text after its byte-order mark as UTF-8; a lone surrogate or an odd
// last byte becomes the replacement character.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, c);  // a lone surrogate comes out as U+FFFD
    }
    if (i < bytes.size()) AppendUtf8(out, kReplacementChar);
    return out;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The settings file as lines, with what a rewrite must keep of its form.
struct SettingsText {
    enum class State { Missing, Read, Unreadable, TooLarge };
    State state = State::Missing;
    std::vector<std::string> lines;
    // A UTF-8 byte-order mark stays; a UTF-16 file is rewritten as UTF-8.
    bool utf8Bom = false;
};

SettingsText ReadSettingsText(const std::string& path) {
    SettingsText text;
    platform::ReadOnlyFile file;
    if (!file.Open(path).empty()) {
        text.state = file.WasMissing() ? SettingsText::State::Missing : SettingsText::State::Unreadable;
        return text;
    }
    text.state = SettingsText::State::Unreadable;
    platform::FileFacts facts;
    if (!file.Facts(facts).empty() || facts.kind != platform::FileKind::Regular) return text;
    if (facts.size > static_cast<std::int64_t>(kIniMaxFileBytes)) {
        text.state = SettingsText::State::TooLarge;
        return text;
    }
    // Read to the end whatever the size said, but never past the limit: the
    // file may grow meanwhile.
    std::string all(static_cast<std::size_t>(facts.size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == all.size()) {
            if (all.size() > kIniMaxFileBytes) {
                text.state = SettingsText::State::TooLarge;
                return text;
            }
            all.resize(std::min<std::size_t>(all.size() * 2 + 4096, kIniMaxFileBytes + 1));
        }
        std::size_t n = 0;
        if (!file.Read(all.data() + got, all.size() - got, n).empty()) return text;
        if (n == 0) break;
        got += n;
    }
    all.resize(got);
    if (got > kIniMaxFileBytes) {
        text.state = SettingsText::State::TooLarge;
        return text;
    }
    text.state = SettingsText::State::Read;
    std::string_view view = all;
    if (view.starts_with(kUtf8Bom)) {
        text.utf8Bom = true;
        text.lines = SplitIniLines(view.substr(kUtf8Bom.size()));
    } else if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
        text.lines = SplitIniLines(Utf16ToUtf8(view.substr(2), view[0] == '\xFE'));
    } else {
        text.lines = SplitIniLines(view);
    }
    return text;
}

// The section name of a section line, or nothing for other lines.
std::optional<std::string_view> SectionOf(std::string_view line) {
    std::string_view t = TrimBlanks(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    t.remove_prefix(1);
    std::size_t close = t.find(']');
    if (close != std::string_view::npos) t = t.substr(0, close);
    return TrimBlanks(t);
}

bool IsComment(std::string_view line) {
    std::string_view t = TrimBlanks(line);
    return !t.empty() && (t.front() == ';' || t.front() == '#');
}

// Key and raw value of a key line.
bool SplitKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    if (IsComment(line)) return false;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = TrimBlanks(line.substr(0, eq));
    value = TrimBlanks(line.substr(eq + 1));
    return true;
}

struct Location {
    bool sectionFound = false;
    std::size_t sectionLine = 0;  // index of the section line
    std::size_t sectionEnd = 0;   // one past the section's last line
    bool keyFound = false;
    std::size_t keyLine = 0;
};

Location Find(const std::vector<std::string>& lines, const std::string& section, const std::string& key) {
    Location loc;
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        auto name = SectionOf(lines[i]);
        if (name && SameName(*name, section)) break;
    }
    if (i == lines.size()) return loc;
    loc.sectionFound = true;
    loc.sectionLine = i;
    std::size_t j = i + 1;
    for (; j < lines.size() && !SectionOf(lines[j]); ++j) {
        std::string_view k, v;
        if (!loc.keyFound && SplitKeyLine(lines[j], k, v) && SameName(k, key)) {
            loc.keyFound = true;
            loc.keyLine = j;
        }
    }
    loc.sectionEnd = j;
    return loc;
}

bool NeedsQuotes(std::string_view value) {
    if (value.empty()) return false;
    if (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"') return true;
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos || !IsValidUtf8(value);
}

std::string Quoted(std::string_view value) {
    std::string out = "\"";
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // A byte that is no part of a UTF-8 character (a file name in
            // another encoding) is kept as an escape, so the file stays
            // UTF-8 and the name comes back exactly.
            const std::size_t len = Utf8SequenceAt(value, i);
            if (len == 0) {
                static const char kHex[] = "0123456789ABCDEF";
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            } else {
                out.append(value.substr(i, len));
                i += len - 1;
            }
            continue;
        }
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

bool HexDigit(char c, int& value) {
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else
        return false;
    return true;
}

// The text of a stored value: the quoted form decoded when the whole value is
// one quoted form, else the value as it stands.
std::string Unquoted(std::string_view raw) {
    if (raw.size() < 2 || raw.front() != '"') return std::string(raw);
    std::string out;
    for (std::size_t i = 1; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '"') return i + 1 == raw.size() ? out : std::string(raw);
        if (c == '\\' && i + 1 < raw.size()) {
            char n = raw[i + 1];
            char decoded = 0;
            bool known = true;
            switch (n) {
                case '\\':
                    decoded = '\\';
                    break;
                case '"':
                    decoded = '"';
                    break;
                case 'r':
                    decoded = '\r';
                    break;
                case 'n':
                    decoded = '\n';
                    break;
                case '0':
                    decoded = '\0';
                    break;
                default:
                    known = false;
            }
            if (known) {
                out += decoded;
                ++i;
                continue;
            }
            int high = 0, low = 0;
            if (n == 'x' && i + 3 < raw.size() && HexDigit(raw[i + 2], high) && HexDigit(raw[i + 3], low)) {
                out += static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return std::string(raw);  // no closing quote
}

// Cuts a UTF-8 text after `count` characters, never inside a character.
std::string CutChars(std::string text, int count) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == static_cast<std::size_t>(count)) {
                text.resize(i);
                break;
            }
            ++chars;
        }
    }
    return text;
}

std::optional<std::int32_t> ParseInteger(std::string_view s) {
    s = TrimBlanks(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    if (base == 10) {
        // Decimal must fit the signed range.
        if (value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return std::nullopt;
        std::int64_t v = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
        return static_cast<std::int32_t>(v);
    }
    // Hexadecimal covers the full 32 bits, as a bit pattern: $FFFFFFFF is -1.
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

// The raw stored value, or nothing when the file, section or key is missing
// (or the file is not read at all).
std::optional<std::string> RawValue(const std::string& path, const std::string& section, const std::string& key) {
    const SettingsText text = ReadSettingsText(path);
    if (text.state != SettingsText::State::Read) return std::nullopt;
    Location loc = Find(text.lines, section, key);
    if (!loc.keyFound) return std::nullopt;
    std::string_view k, v;
    SplitKeyLine(text.lines[loc.keyLine], k, v);
    return std::string(v);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string data;
    for (const auto& line : lines) {
        data += line;
        // Reading drops one CR before each LF, so a line that itself ends in
        // CR keeps it only if the line end carries one more.
        if (!line.empty() && line.back() == '\r') data += '\r';
        data += '\n';
    }
    return data;
}

[[noreturn]] void Fail(const std::string& path, const std::string& why = {}) {
    throw SettingsWriteError("Unable to write to " + path + why);
}

void CheckName(const std::string& path, const std::string& name, bool isSection) {
    std::string_view n = name;
    bool bad = TrimBlanks(n).empty() || TrimBlanks(n).size() != n.size() ||
               n.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
               (isSection ? n.find(']') != std::string_view::npos
                          : (n.find('=') != std::string_view::npos || n.front() == '[' || n.front() == ';' ||
                             n.front() == '#'));
    if (bad) Fail(path);
}

void ReplaceFile(const std::string& path, const std::string& data) {
    if (const std::string why = platform::ReplaceFileContents(path, data); !why.empty()) Fail(path, ": " + why);
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, std::int32_t def) const {
    auto raw = RawValue(path_, section, key);
    if (!raw) return def;
    return ParseInteger(Unquoted(*raw)).value_or(def);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    auto raw = RawValue(path_, section, key);
    if (!raw) return def;
    return CutChars(Unquoted(*raw), kIniMaxTextLength);
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    CheckName(path_, section, true);
    CheckName(path_, key, false);

    // Another window saving at the same time would otherwise read the file
    // before this write and drop this key with its own. Without a lock (a
    // folder we may not read) the write still goes ahead, as before.
    platform::FolderLock lock;
    lock.Acquire(path_);
    SettingsText text = ReadSettingsText(path_);
    // Rewriting a file we cannot read would lose what it holds.
    if (text.state == SettingsText::State::Unreadable) Fail(path_);
    if (text.state == SettingsText::State::TooLarge)
        Fail(path_, ": it is larger than " + std::to_string(kIniMaxFileBytes / 1024) + " KB and is left unchanged");
    std::vector<std::string>& lines = text.lines;

    const std::string stored = NeedsQuotes(value) ? Quoted(value) : value;
    const std::string keyLine = key + "=" + stored;
    Location loc = Find(lines, section, key);
    if (loc.keyFound) {
        // The key keeps the spelling the file gave it.
        std::string_view k, v;
        SplitKeyLine(lines[loc.keyLine], k, v);
        lines[loc.keyLine] = std::string(k) + "=" + stored;
    } else if (loc.sectionFound) {
        // After the section's last non-blank line, so blank separators stay
        // in front of the next section.
        std::size_t at = loc.sectionEnd;
        while (at > loc.sectionLine + 1 && TrimBlanks(lines[at - 1]).empty()) --at;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), keyLine);
    } else {
        lines.push_back("[" + section + "]");
        lines.push_back(keyLine);
    }

    ReplaceFile(path_, (text.utf8Bom ? std::string(kUtf8Bom) : std::string()) + Joined(lines));
}

bool IniFile::TooLarge() const { return ReadSettingsText(path_).state == SettingsText::State::TooLarge; }

}  // namespace tally
