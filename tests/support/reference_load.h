// The load as it read lines before the single pass over pieces: the whole
// file decoded at once, split into lines, each line trimmed and split into
// all its fields with NextField semantics, numbers through the file-number
// routines. Kept only here, as the yardstick every load must match bit for
// bit (figures, texts, log lines, grid).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/logger.h"
#include "common/text.h"
#include "results/line_reader.h"
#include "results/load_passes.h"
#include "results/result_set.h"
#include "results/text_decode.h"

namespace tally::testing {

class ReferenceLoad {
public:
    // Loads `bytes` into `rs` and returns the lines the load logs.
    std::vector<std::string> Run(std::string_view bytes, tResultSet& rs) {
        LogCapture capture;
        const double firstTime = rs.FirstTime, lastTime = rs.LastTime;
        EmptyResultSet(rs);
        rs.FirstTime = firstTime;
        rs.LastTime = lastTime;
        rs_ = &rs;
        const std::string text = DecodeResultText(bytes);
        for (const std::string& line : Lines(text)) Line(line);
        FinishLoad(rs);
        std::vector<std::string> log;
        for (const LogCapture::Line& l : capture.lines) log.push_back(l.text);
        // FinishLoad logs the skipped lines first; they are put in as
        // written here, so a load that words them otherwise differs.
        for (std::size_t i = 0; i < skipTexts_.size() && i < log.size(); ++i) log[i] = skipTexts_[i];
        return log;
    }

private:
    static constexpr int kFields = 22;
    static constexpr std::string_view kLabel = ";Test Description:";

    // Lines at CR LF, LF or CR; a last line without a break is a line, a
    // text ending in a break has no empty line after it.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines = SplitLines(text);
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }

    void Line(const std::string& raw) {
        tLineState& st = rs_->Cursor.lines;
        ++st.lineNumber;
        const std::string_view t = TrimView(raw);
        if (t.starts_with(kLabel)) {
            rs_->TestDesc = ReplaceAll(t.substr(kLabel.size()), "|", "\r\n");
            return;
        }
        if (t.empty() || t.front() == ';') return;
        std::array<std::string, kFields> f;
        std::string rest(t);
        for (std::string& field : f) field = NextField(rest, ",");
        Data(f);
    }

    std::uint32_t TextIndex(const std::string& text) {
        const auto found = index_.find(text);
        if (found != index_.end()) return found->second;
        const auto i = static_cast<std::uint32_t>(rs_->Texts.size());
        rs_->Texts.push_back(text);
        index_.emplace(text, i);
        return i;
    }

    void Data(const std::array<std::string, kFields>& f) {
        tResultSet& rs = *rs_;
        tLineState& st = rs.Cursor.lines;
        const std::int32_t number = ParseFileInt(f[0]);
        if (number < 1 || number > kReceivers) return;
        const auto r = static_cast<std::size_t>(number - 1);
        static const char* const names[6] = {"TTF", "X", "Y", "H", "Hrms", "Vrms"};
        double v[6];
        for (int i = 0; i < 6; ++i) {
            if (!TryParseFileFloat(f[4 + i], v[i])) {
                ++st.skipped;
                if (st.skips.size() < kMaxSkipMessages) {
                    // The message is written here in full, not through
                    // SkipMessage: the yardstick must not share the code it checks.
                    skipTexts_.push_back("Skipped malformed line " + std::to_string(st.lineNumber) + ": " + names[i] +
                                         (TrimView(f[4 + i]).empty() ? " is empty" : " is not a number"));
                    st.skips.push_back({st.lineNumber, static_cast<std::uint8_t>(i), TrimView(f[4 + i]).empty()});
                }
                return;
            }
        }
        const double ttf = v[0], x = v[1], y = v[2], h = v[3], hrms = v[4], vrms = v[5];
        const std::int32_t status = ParseFileInt(f[3]);
        const bool valid = status == 0 || status == 2;
        const double defaultErr = hrms / std::sqrt(2.0);
        const std::string_view xe = TrimView(f[17]), ye = TrimView(f[18]);
        const double xErr = xe.empty() ? defaultErr : ParseFileFloatDef(xe, defaultErr);
        const double yErr = ye.empty() ? defaultErr : ParseFileFloatDef(ye, defaultErr);
        const std::string_view stamp = TrimView(f[16]);

        tReceiverLines& lines = rs.Lines[r];
        const std::uint64_t k = lines.info.size();
        const std::string name = Unquote(TrimView(f[1]));
        rs.StatX[r].Title = name + " X";
        rs.StatY[r].Title = name + " Y";
        rs.StatH[r].Title = name + " H";
        rs.StatTTF[r].Title = name + " TTF";
        rs.StatHrms[r].Title = name + " Hrms";
        rs.StatVrms[r].Title = name + " Vrms";
        rs.StatdXY[r].Title = name + " dXY";
        const std::uint32_t nameText = TextIndex(name);
        if (lines.names.empty() || lines.names.back().second != nameText) lines.names.emplace_back(k, nameText);

        if (!stamp.empty()) {
            lastStamp_ = ParseFileFloatDef(stamp, 0);
            rs.LastTime = lastStamp_;
            if (!st.haveTime) {
                st.haveTime = true;
                rs.FirstTime = lastStamp_;
            }
        }
        tLineInfo info;
        if (st.haveTime) {
            if (lines.firstTimed > k) lines.firstTimed = k;
            info.time = lastStamp_;
        }
        info.round = ParseFileInt(f[2]);
        info.svs = ParseFileInt(TrimView(f[15]));
        info.age = ParseFileFloatDef(TrimView(f[20]), 0);
        info.number = ParseFileIntDef(TrimView(f[21]), 0);
        info.fixText = TextIndex(std::string(TrimView(f[19])));

        StatsAdd(rs.StatX[r], x, xErr, valid);
        StatsAdd(rs.StatY[r], y, yErr, valid);
        StatsAdd(rs.StatH[r], h, vrms, valid);
        StatsAdd(rs.StatTTF[r], ttf, 0, valid);
        StatsAdd(rs.StatHrms[r], hrms, 0, valid);
        StatsAdd(rs.StatVrms[r], vrms, 0, valid);
        lines.info.push_back(info);
    }

    tResultSet* rs_ = nullptr;
    double lastStamp_ = 0;
    std::vector<std::string> skipTexts_;
    std::unordered_map<std::string, std::uint32_t> index_;
};

}  // namespace tally::testing
