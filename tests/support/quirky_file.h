// Result files with the quirks real rigs and desks produce, for tests that
// compare loads.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "tools/result_generator.h"

namespace tally::testing {

// A file as a rig with a few quirks would write it: generated rounds with
// every kind of line ending, comments, blank and malformed lines, names
// with multi-byte characters and a name that changes, a description and a
// receiver that appear late, outliers and rounds without a fix arriving
// after many good rounds, and sometimes no line break at the end.
inline std::string QuirkyFile(std::mt19937& rng, int rounds) {
    ResultGenerator gen(rng());
    std::string generated;
    for (int k = 0; k < rounds; ++k) gen.AppendRound(generated);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < generated.size();) {
        const std::size_t end = generated.find("\r\n", at);
        lines.push_back(generated.substr(at, end - at));
        at = end + 2;
    }
    std::string out;
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    const std::size_t late = lines.size() / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        // Receiver 3 joins halfway.
        if (i < late && line.starts_with("3,")) continue;
        if (i > late && line.starts_with("1,")) line.replace(2, 7, "Röver Ä");
        switch (rng() % 16) {
            case 0:
                out += "; comment ☃\r\n";
                break;
            case 1:
                out += "\r\n";
                break;
            case 2:
                out += "2,Rover B,9,0,5.0,abc,1,2,0.02,0.03\n";
                break;
            case 3:
                out += "4,Rover D,9,0,5.0,4123466.8,512335.7,255.1,0.02,0.03,,,,,,12,,,,日本 fix,1.5,9\n";
                break;
            case 4:
                out += "1,Rover A,9,1,180,4123450,512340,240,0.02,0.03\n";
                break;
            default:
                break;
        }
        if (i == lines.size() / 3) out += ";Test Description: late | second line\r\n";
        out += line;
        out += breaks[rng() % 3];
    }
    if (rng() % 2 == 0) out += "2,Rover B,99,0,7.5,4123456.8,512345.6,245.1,0.01,0.02";
    return out;
}

// UTF-8 (valid) to UTF-16 with its mark.
inline std::string Utf16(const std::string& utf8, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    auto unit = [&](unsigned u) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned cp = c;
        int n = 1;
        if (c >= 0xF0)
            cp = c & 0x07, n = 4;
        else if (c >= 0xE0)
            cp = c & 0x0F, n = 3;
        else if (c >= 0xC0)
            cp = c & 0x1F, n = 2;
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

}  // namespace tally::testing
