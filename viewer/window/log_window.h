// The log window: every logged line lands here, hidden or not. It
// keeps only the most recent lines and remembers its place between runs.
#pragma once

#include <QWidget>

#include <string>

#include "viewer/window/toolkit.h"

namespace tally {

class TfLogger : public QWidget {
    Q_OBJECT

public:
    // When a message arrives at a log of more than kTrimAbove lines, the
    // oldest are dropped until kTrimTo remain.
    static constexpr int kTrimAbove = 400;
    static constexpr int kTrimTo = 350;

    explicit TfLogger(QWidget* parent = nullptr);
    // Saves the place (FormDestroy); a failed save is reported as a warning,
    // since nothing can be thrown out of here.
    ~TfLogger() override;

    // Adds the message at the end, one line per CR LF, LF or CR part.
    void Log(const std::string& S);

    void FormCreate();
    // Restores Top, Left, Height and Width from the settings, then pulls the
    // window onto the screen.
    void FormShow();
    // Writes Top, Left, Height and Width; throws SettingsWriteError when the
    // settings file cannot be written. Runs at most once.
    void FormDestroy();

    int LineCount() const { return mLog->LineCount(); }
    std::string Line(int index) const { return mLog->Line(index); }

    TMemo* mLog = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool destroyed_ = false;
    bool everShown_ = false;
};

}  // namespace tally
