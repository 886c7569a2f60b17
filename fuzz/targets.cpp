#include "fuzz/targets.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/ini_file.h"
#include "common/logger.h"
#include "common/text.h"
#include "results/json_report.h"
#include "results/line_scan.h"
#include "results/load.h"
#include "results/report.h"
#include "results/result_set.h"
#include "results/summary_grid.h"
#include "tests/support/reference_load.h"
#include "tests/support/result_compare.h"

namespace tally::fuzz {
namespace {

// A broken property is reported as a crash so both libFuzzer and the
// regression test notice it; the condition's text names the property.
void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "broken property: %s\n", what);
    std::abort();
}
#define REQUIRE(cond) Require((cond), #cond)

// A file of this process for the bodies that need the bytes on disk. It lives
// in memory-backed /dev/shm where there is one: the settings writer syncs
// every write, which on a disk would cost more than the rest of a run.
class ScratchFile {
public:
    explicit ScratchFile(const char* name) {
        std::error_code ec;
        std::filesystem::path dir = "/dev/shm";
        if (!std::filesystem::is_directory(dir, ec) || ::access(dir.string().c_str(), W_OK) != 0)
            dir = std::filesystem::temp_directory_path();
        path_ = (dir / ("tally_fuzz_" + std::to_string(::getpid()) + "_" + name)).string();
    }
    ~ScratchFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& Path() const { return path_; }
    void Write(std::string_view bytes) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        REQUIRE(static_cast<bool>(out.flush()));
    }
    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

bool ValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            if (c == 0) return false;  // a NUL never comes out of the decoder
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

bool SameNameAscii(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char p, char q) { return lower(p) == lower(q); });
}

// The invariants of a result set after a load that ran to its end.
void CheckResultSet(const tResultSet& rs) {
    std::size_t most = 0;
    for (int r = 0; r < kReceivers; ++r) {
        const tStats& x = rs.StatX[r];
        const std::size_t n = x.Pnt.size();
        most = std::max(most, n);
        for (const tGroup* g : {&rs.StatX, &rs.StatY, &rs.StatH, &rs.StatTTF, &rs.StatHrms, &rs.StatVrms}) {
            const tStats& s = (*g)[r];
            REQUIRE(s.Pnt.size() == n);
            for (std::size_t k = 0; k < n; ++k) REQUIRE(s.Pnt[k].valid == x.Pnt[k].valid);
            REQUIRE(n == 0 ? s.Title.empty() : !s.Title.empty());
            REQUIRE(ValidUtf8(s.Title.str()));
            if (n < 2) {
                // Too few rounds for statistics: the figures stay cleared.
                REQUIRE(s.N == 0 && s.NInvalid == 0 && s.CleanN == 0 && s.CleanRounds == 0);
            }
        }
        const tStats& y = rs.StatY[r];
        const std::size_t dxyPoints = x.N > 0 && x.N == y.N ? n : 0;
        REQUIRE(rs.StatdXY[r].Pnt.size() == dxyPoints);
        for (const tGroup* g :
             {&rs.StatX, &rs.StatY, &rs.StatH, &rs.StatTTF, &rs.StatHrms, &rs.StatVrms, &rs.StatdXY}) {
            const tStats& s = (*g)[r];
            if (s.Pnt.size() < 2 && g != &rs.StatdXY) continue;
            if (s.Pnt.empty()) continue;
            REQUIRE(static_cast<std::size_t>(s.N) + static_cast<std::size_t>(s.NInvalid) == s.Pnt.size());
            REQUIRE(s.CleanN >= 0 && s.CleanN <= s.N);
            REQUIRE(s.CleanRounds == (s.N > 0 ? 1 : 0));
            // Each valid point is retained, rejected or forced, exactly one.
            std::int64_t flagged = 0;
            for (const tPnt& p : s.Pnt) {
                if (p.valid)
                    flagged += (p.BadFIX || p.ForceBadFIX) ? 1 : 0;
                else
                    REQUIRE(!p.BadFIX && !p.ForceBadFIX);
                REQUIRE(!(p.BadFIX && p.ForceBadFIX));
            }
            REQUIRE(flagged == std::int64_t{s.N} - s.CleanN);
        }
        for (std::size_t k = 0; k < RoundCount(rs); ++k) {
            const std::string& text = RoundDetails(rs, k, r);
            REQUIRE(text.empty() == (k >= n));
            REQUIRE(ValidUtf8(text));
        }
    }
    REQUIRE(RoundCount(rs) == most);
    REQUIRE(ValidUtf8(rs.TestDesc));
}

void CheckGrid(const tResultSet& rs, const SummaryGrid& grid) {
    bool anyFix = false;
    for (int r = 0; r < kReceivers; ++r) anyFix = anyFix || rs.StatX[r].N > 0;
    REQUIRE(grid.filled == anyFix);
    for (int row = 0; row < kGridRows; ++row) {
        for (int col = 0; col < kGridColumns; ++col) {
            const std::string& cell = grid.cells[row][col];
            REQUIRE(ValidUtf8(cell));
            REQUIRE(row < kGridWrittenRows || cell.empty());
            REQUIRE(grid.filled || cell.empty());
        }
    }
    REQUIRE(ValidUtf8(grid.title));
}

}  // namespace

namespace {

// The report reads the same bytes from a file and loads only their
// figures; it must say exactly what the full load `rs` from memory says,
// its log too.
void CheckReportAgrees(std::string_view bytes, const tResultSet& rs, const std::vector<std::string>& log) {
    static const ScratchFile file("load.csv");
    file.Write(bytes);
    std::ostringstream out, err;
    REQUIRE(RunReport(file.Path(), out, err) == 0);
    REQUIRE(err.str().empty());
    std::ostringstream full;
    WriteReport(rs, log, full);
    const std::string text = out.str();
    REQUIRE(text == full.str());
    REQUIRE(std::count(text.begin(), text.end(), '\n') >= kGridWrittenRows + 2);
}

std::uint32_t Fnv1a(std::string_view bytes) {
    std::uint32_t h = 2166136261u;
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

void LoadChecked(std::string_view bytes, bool withGrid, bool withReport) {
    try {
        std::vector<std::string> logged;
        RegisterLogHandler([&logged](const std::string& text) { logged.push_back(text); });
        tResultSet rs;
        const LoadOutcome outcome = LoadResultBytes(bytes, rs);
        RegisterLogHandler(TextHandler{});
        REQUIRE(outcome.read && !outcome.missing && outcome.readError.empty());
        REQUIRE(outcome.linesSkipped >= 0);
        CheckResultSet(rs);
        for (const std::string& line : logged) REQUIRE(ValidUtf8(line));

        if (!withGrid) return;
        // In small pieces, and as the old reading of the whole decoded text
        // line by line: the same set and the same log.
        tResultSet pieces, reference;
        const LoadOutcome inPieces = LoadBytesInto(bytes, pieces, 1 + Fnv1a(bytes) % 61);
        const std::vector<std::string> referenceLog = testing::ReferenceLoad().Run(bytes, reference);
        REQUIRE(testing::ResultDifference(pieces, rs).empty());
        REQUIRE(testing::ResultDifference(reference, rs).empty());
        REQUIRE(inPieces.log == outcome.log && referenceLog == outcome.log);
        // In parts read at once, cut at two places the bytes pick.
        if (bytes.size() > 1) {
            LoadOptions options;
            const std::uint32_t h = Fnv1a(bytes);
            options.splitAt = {h % bytes.size(), (h >> 8) % bytes.size()};
            tResultSet parts, oneThread;
            const LoadOutcome inParts = LoadBytesInto(bytes, parts, options);
            options.splitAt.clear();
            options.threads = 1;
            LoadBytesInto(bytes, oneThread, options);
            REQUIRE(testing::ResultDifference(parts, rs).empty());
            REQUIRE(testing::CursorDifference(parts, oneThread).empty());
            REQUIRE(inParts.log == outcome.log && inParts.linesSkipped == outcome.linesSkipped);
        }
        const SummaryGrid grid = BuildSummaryGrid(rs);
        CheckGrid(rs, grid);
        // Whatever the file holds, the JSON text must parse back.
        REQUIRE(nlohmann::json::accept(ResultJsonText(rs, "load.csv", outcome.linesSkipped, true)));
        if (withReport) CheckReportAgrees(bytes, rs, outcome.log);
    } catch (...) {
        REQUIRE(false);
    }
}

}  // namespace

void LoadOne(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The grid costs half as much as the load and the report's file round
    // trip more than the load itself, so they follow on one input in 16 and
    // one in 64, picked by the input's bytes so that a run repeats.
    const std::uint32_t pick = Fnv1a(bytes);
    LoadChecked(bytes, pick % 16 == 0, pick % 64 == 0);
}

void LoadWithReportOne(const std::uint8_t* data, std::size_t size) {
    LoadChecked(std::string_view(reinterpret_cast<const char*>(data), size), true, true);
}

void IniOne(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    // The first byte picks the key written and whether its names come from
    // the input; the rest is the file, and a slice of it the value.
    const std::uint8_t mode = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    struct Section {
        const char* name;
        std::vector<std::string> keys;
    };
    static const std::array<Section, 4> kSections = {{
        {"FORM", {"Top", "Left", "Height", "Width", "GB"}},
        {"SG", {"0", "1", "2", "3", "4"}},
        {"OPTIONS", {"FixedRange", "FN", "AutoLoad"}},
        {"LOGFORM", {"Top", "Left", "Height", "Width"}},
    }};
    const Section& home = kSections[mode & 3];
    const std::string firstLine(text.substr(0, std::min(text.find('\n'), std::size_t{12})));
    const bool ownNames = (mode & 0xC0) == 0xC0;
    const std::string section = ownNames ? firstLine : home.name;
    const std::string key = (mode & 0x80) ? firstLine : home.keys[(mode >> 2) % home.keys.size()];
    const std::string value(text.substr(text.size() / 2, 100));

    static const ScratchFile file("settings.ini");
    file.Write(text);
    IniFile ini(file.Path());

    // Every key the write could disturb: the whole table, and the written
    // key in every section.
    std::vector<std::pair<std::string, std::string>> probes;
    for (const Section& s : kSections) {
        for (const std::string& k : s.keys) probes.emplace_back(s.name, k);
        probes.emplace_back(s.name, key);
    }
    probes.emplace_back(section, key);
    const std::string absent =
        "\x01"
        "absent";
    std::vector<std::string> before;
    for (const auto& [s, k] : probes) {
        before.push_back(ini.ReadString(s, k, absent));
        REQUIRE(CharCount(before.back()) <= static_cast<std::size_t>(kIniMaxTextLength));
    }
    for (const Section& s : kSections) {
        const std::string& k = s.keys[mode % s.keys.size()];
        const std::int32_t a = ini.ReadInteger(s.name, k, 1);
        const std::int32_t b = ini.ReadInteger(s.name, k, 2);
        REQUIRE(a == b || (a == 1 && b == 2));  // a default shows only when both do
        REQUIRE(ini.ReadBool(s.name, k, false) == (ini.ReadInteger(s.name, k, 0) != 0));
        REQUIRE(ini.ReadBool(s.name, k, true) == (ini.ReadInteger(s.name, k, 1) != 0));
    }

    const std::string old = file.Read();
    try {
        ini.WriteString(section, key, value);
    } catch (const SettingsWriteError&) {
        // Refused only for names from the input, and then nothing changed.
        REQUIRE(ownNames || (mode & 0x80));
        REQUIRE(file.Read() == old);
        return;
    }
    REQUIRE(ini.ReadString(section, key, absent) == value);
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const auto& [s, k] = probes[i];
        const std::string now = ini.ReadString(s, k, absent);
        const bool written = SameNameAscii(s, section) && SameNameAscii(k, key);
        REQUIRE(written ? now == value : now == before[i]);
    }
}

namespace {

// Section lines of a settings text by name (ASCII case folded), as the
// reader sees them once a UTF-8 byte-order mark is skipped.
std::vector<std::string> SectionNames(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() != '[') continue;
        line.remove_prefix(1);
        line = line.substr(0, line.find(']'));
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        std::string name(line);
        for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        names.push_back(std::move(name));
    }
    return names;
}

std::size_t CountOf(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

}  // namespace

void SettingsCycleOne(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return;
    // The first byte varies the values saved; the rest is the file as found.
    const std::uint8_t mode = data[0];
    const std::string_view found(reinterpret_cast<const char*>(data + 1), size - 1);
    static const ScratchFile file("cycle.ini");
    file.Write(found);
    IniFile ini(file.Path());

    // A start: every key the two windows read, with their defaults.
    struct Key {
        const char* section;
        const char* key;
    };
    static const Key kKeys[] = {
        {"LOGFORM", "Top"},
        {"LOGFORM", "Left"},
        {"LOGFORM", "Height"},
        {"LOGFORM", "Width"},
        {"FORM", "Top"},
        {"FORM", "Left"},
        {"FORM", "Height"},
        {"FORM", "Width"},
        {"FORM", "GB"},
        {"SG", "0"},
        {"SG", "1"},
        {"SG", "2"},
        {"SG", "3"},
        {"SG", "4"},
        {"OPTIONS", "FixedRange"},
        {"OPTIONS", "AutoLoad"},
    };
    std::vector<std::int32_t> restored;
    for (const Key& k : kKeys) restored.push_back(ini.ReadInteger(k.section, k.key, 100));
    const std::string fn = ini.ReadString("OPTIONS", "FN", "");
    REQUIRE(CharCount(fn) <= static_cast<std::size_t>(kIniMaxTextLength));

    // The end of that run: everything written back, the file name taken from
    // the input so that any bytes at all must come back.
    const std::string newName(found.substr(found.size() / 3, 1 + mode % 200));
    auto save = [&] {
        for (std::size_t i = 0; i < std::size(kKeys); ++i)
            ini.WriteInteger(kKeys[i].section, kKeys[i].key, restored[i] ^ static_cast<std::int32_t>(mode));
        ini.WriteString("OPTIONS", "FN", newName);
    };
    // A UTF-16 file is seen through its decoding, which this check leaves
    // to the replies of the reads.
    const bool utf16 = found.starts_with("\xFF\xFE") || found.starts_with("\xFE\xFF");
    const std::vector<std::string> sectionsBefore = SectionNames(found);
    try {
        save();
    } catch (const SettingsWriteError&) {
        REQUIRE(false);  // names are the program's own and the file is small
    }
    const std::string once = file.Read();
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        REQUIRE(ini.ReadInteger(kKeys[i].section, kKeys[i].key, 100 ^ 0x5A5A) ==
                (restored[i] ^ static_cast<std::int32_t>(mode)));
    REQUIRE(ini.ReadString("OPTIONS", "FN", "\x01") == newName);
    // No section is added twice, and one the file had is not added again.
    const std::vector<std::string> sectionsAfter = SectionNames(once);
    for (const char* name : {"logform", "form", "sg", "options"}) {
        REQUIRE(CountOf(sectionsAfter, name) >= 1);
        REQUIRE(utf16 || CountOf(sectionsAfter, name) == std::max<std::size_t>(1, CountOf(sectionsBefore, name)));
    }
    // UTF-16 comes back as UTF-8; stray bytes of a name are escaped.
    REQUIRE(!utf16 || IsValidUtf8(once));
    // A second run that changes nothing leaves the file as it was.
    save();
    REQUIRE(file.Read() == once);
}

bool SameDouble(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void NumbersOne(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    // First byte picks the separator pair; the rest is the text.
    const std::uint8_t mode = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const NumberFormat saved = CurrentNumberFormat();
    SetNumberFormat((mode & 1) ? NumberFormat{",", "."} : NumberFormat{".", ","});

    std::string line = text;
    const std::string_view separators = (mode & 2) ? std::string_view{} : std::string_view{","};
    for (int guard = 0; !line.empty(); ++guard) {
        const std::size_t before = line.size();
        const std::string field = NextField(line, separators);
        REQUIRE(line.size() < before);  // every call must consume something
        REQUIRE(guard <= static_cast<int>(text.size()));

        double viaTry = 0;
        const bool ok = TryParseFloat(field, viaTry);
        try {
            const double viaThrow = ParseFloat(field);
            REQUIRE(ok && (viaThrow == viaTry || (std::isnan(viaThrow) && std::isnan(viaTry))));
        } catch (const ConversionError&) {
            REQUIRE(!ok);
        }
        const double def = ParseFloatDef(field, 1.5);
        (void)ParseInt(field);
        (void)ParseIntDef(field, 7);
        // The result file readers: under a full-stop locale exactly the
        // locale routines, under a comma locale never a failure of their own.
        double fileValue = 0;
        const bool fileOk = TryParseFileFloat(field, fileValue);
        const double fileDef = ParseFileFloatDef(field, 1.5);
        const std::int32_t fileInt = ParseFileInt(field);
        if ((mode & 1) == 0) {
            REQUIRE(fileOk == ok && (!ok || SameDouble(fileValue, viaTry)));
            REQUIRE(SameDouble(fileDef, def));
            REQUIRE(fileInt == ParseInt(field));
        }
        (void)IntegerText(field);
        (void)FloatText(field);
        REQUIRE(FloatStr(def, mode % 8).size() < 64);
        (void)FloatStrGrouped(viaTry, 3);
        (void)GroupDigits(field);
        (void)Unquote(field);
        (void)CharAt(field, 1 + (mode >> 4));
        (void)SpacePad(field, mode >> 3);
    }
    // The load's field cutter cuts as NextField does.
    DataFields fields;
    fields.Split(text);
    std::string rest = text;
    for (const std::string_view field : fields.f) REQUIRE(field == NextField(rest, ","));
    (void)ReplaceAll(text, "|", "\r\n");
    (void)SplitLines(text);
    double a = 0, b = 0;
    if (TryParseFloat(text.substr(0, text.size() / 2), a) && TryParseFloat(text.substr(text.size() / 2), b)) {
        REQUIRE(DurationText(a, b, mode & 1).size() < 256);
    }
    SetNumberFormat(saved);
}

}  // namespace tally::fuzz
