#include "common/ini_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tally {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// The file's lines without their line ends; no lines when it cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string all;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        all.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The section name of a section line, or nothing for other lines.
std::optional<std::string_view> SectionOf(std::string_view line) {
    std::string_view t = TrimBlanks(line);
    if (t.empty() || t.front() != '[')
        return std::nullopt;
    t.remove_prefix(1);
    std::size_t close = t.find(']');
    if (close != std::string_view::npos)
        t = t.substr(0, close);
    return TrimBlanks(t);
}

bool IsComment(std::string_view line) {
    std::string_view t = TrimBlanks(line);
    return !t.empty() && (t.front() == ';' || t.front() == '#');
}

// Key and raw value of a key line.
bool SplitKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    if (IsComment(line))
        return false;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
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

Location Find(const std::vector<std::string>& lines, const std::string& section,
              const std::string& key) {
    Location loc;
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
        auto name = SectionOf(lines[i]);
        if (name && SameName(*name, section))
            break;
    }
    if (i == lines.size())
        return loc;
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
    if (value.empty())
        return false;
    if (IsBlank(value.front()) || IsBlank(value.back()) || value.front() == '"')
        return true;
    return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string Quoted(std::string_view value) {
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}

// The text of a stored value: the quoted form decoded when the whole value is
// one quoted form, else the value as it stands.
std::string Unquoted(std::string_view raw) {
    if (raw.size() < 2 || raw.front() != '"')
        return std::string(raw);
    std::string out;
    for (std::size_t i = 1; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '"')
            return i + 1 == raw.size() ? out : std::string(raw);
        if (c == '\\' && i + 1 < raw.size()) {
            char n = raw[i + 1];
            char decoded = 0;
            bool known = true;
            switch (n) {
                case '\\': decoded = '\\'; break;
                case '"': decoded = '"'; break;
                case 'r': decoded = '\r'; break;
                case 'n': decoded = '\n'; break;
                case '0': decoded = '\0'; break;
                default: known = false;
            }
            if (known) {
                out += decoded;
                ++i;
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
    if (s.empty())
        return std::nullopt;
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
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 10) {
        // Decimal must fit the signed range.
        if (value > (negative ? 0x80000000ull : 0x7FFFFFFFull))
            return std::nullopt;
        std::int64_t v = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
        return static_cast<std::int32_t>(v);
    }
    // Hexadecimal covers the full 32 bits, as a bit pattern: $FFFFFFFF is -1.
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative)
        bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

// The raw stored value, or nothing when the file, section or key is missing.
std::optional<std::string> RawValue(const std::string& path, const std::string& section,
                                    const std::string& key) {
    auto lines = ReadLines(path);
    if (!lines)
        return std::nullopt;
    Location loc = Find(*lines, section, key);
    if (!loc.keyFound)
        return std::nullopt;
    std::string_view k, v;
    SplitKeyLine((*lines)[loc.keyLine], k, v);
    return std::string(v);
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string data;
    for (const auto& line : lines) {
        data += line;
        // Reading drops one CR before each LF, so a line that itself ends in
        // CR keeps it only if the line end carries one more.
        if (!line.empty() && line.back() == '\r')
            data += '\r';
        data += '\n';
    }
    return data;
}

[[noreturn]] void Fail(const std::string& path) {
    throw SettingsWriteError("Unable to write to " + path);
}

void CheckName(const std::string& path, const std::string& name, bool isSection) {
    std::string_view n = name;
    bool bad = TrimBlanks(n).empty() || TrimBlanks(n).size() != n.size() ||
               n.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
               (isSection ? n.find(']') != std::string_view::npos
                          : (n.find('=') != std::string_view::npos || n.front() == '[' ||
                             n.front() == ';' || n.front() == '#'));
    if (bad)
        Fail(path);
}

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces the file's contents as one step: a crash or a full disk midway
// leaves the old file, never a truncated one.
void ReplaceFile(const std::string& path, const std::string& data) {
    std::string target = path;
    char resolved[PATH_MAX];
    struct stat st;
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        // Write through a link to the file it names, and respect a file the
        // user made read-only.
        if (::realpath(path.c_str(), resolved) != nullptr)
            target = resolved;
        if (!S_ISREG(st.st_mode) || ::access(target.c_str(), W_OK) != 0)
            Fail(path);
    }
    static unsigned counter = 0;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        Fail(path);
    bool ok = WriteAll(fd, data);
    if (ok && exists)
        ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        Fail(path);
    }
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                                  std::int32_t def) const {
    auto raw = RawValue(path_, section, key);
    if (!raw)
        return def;
    return ParseInteger(Unquoted(*raw)).value_or(def);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    auto raw = RawValue(path_, section, key);
    if (!raw)
        return def;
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

    std::vector<std::string> lines;
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0) {
        auto existing = ReadLines(path_);
        // Rewriting a file we cannot read would lose what it holds.
        if (!existing)
            Fail(path_);
        lines = std::move(*existing);
    } else if (errno != ENOENT) {
        Fail(path_);
    }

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
        while (at > loc.sectionLine + 1 && TrimBlanks(lines[at - 1]).empty())
            --at;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), keyLine);
    } else {
        lines.push_back("[" + section + "]");
        lines.push_back(keyLine);
    }

    ReplaceFile(path_, Joined(lines));
}

}  // namespace tally
