#include "fuzz/targets.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/text.h"

namespace tally::fuzz {
namespace {

// A broken property is reported as a crash so both libFuzzer and the
// regression test notice it.
void Require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

void LoadOne(const std::uint8_t*, std::size_t) {}
void IniOne(const std::uint8_t*, std::size_t) {}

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
        Require(line.size() < before);  // every call must consume something
        Require(guard <= static_cast<int>(text.size()));

        double viaTry = 0;
        const bool ok = TryParseFloat(field, viaTry);
        try {
            const double viaThrow = ParseFloat(field);
            Require(ok && (viaThrow == viaTry || (std::isnan(viaThrow) && std::isnan(viaTry))));
        } catch (const ConversionError&) {
            Require(!ok);
        }
        const double def = ParseFloatDef(field, 1.5);
        (void)ParseInt(field);
        (void)ParseIntDef(field, 7);
        (void)IntegerText(field);
        (void)FloatText(field);
        Require(FloatStr(def, mode % 8).size() < 64);
        (void)FloatStrGrouped(viaTry, 3);
        (void)GroupDigits(field);
        (void)Unquote(field);
        (void)CharAt(field, 1 + (mode >> 4));
        (void)SpacePad(field, mode >> 3);
    }
    (void)ReplaceAll(text, "|", "\r\n");
    (void)SplitLines(text);
    double a = 0, b = 0;
    if (TryParseFloat(text.substr(0, text.size() / 2), a) &&
        TryParseFloat(text.substr(text.size() / 2), b)) {
        Require(DurationText(a, b, mode & 1).size() < 256);
    }
    SetNumberFormat(saved);
}

}  // namespace tally::fuzz
