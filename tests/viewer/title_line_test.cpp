/*
 * Checks that a memo set to elide shows a shortened text when narrow, with the whole as its
 * tooltip, and the whole text without a tooltip once widened. Pending events are processed before
 * the display is read.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <string>

#include "viewer/window/toolkit.h"

namespace tally {
namespace {

TEST(TitleLine, TooLongEndsInAnEllipsisWithTheWholeAsTooltip) {
    TMemo memo;
    memo.SetElideToWidth(true);
    memo.resize(120, 22);
    memo.show();
    QApplication::processEvents();
    const std::string title = "1 Jan 2024 09:00:00 - 22 Jan 2024 04:58:36 Run 20 D 19 h 58 m 36.0 s";
    memo.SetText(title);
    EXPECT_EQ(memo.Line(0), title) << "the text itself stays whole";
    EXPECT_EQ(memo.LineCount(), 1);
    EXPECT_EQ(memo.toolTip().toStdString(), title);
    // What is displayed, as opposed to Line(0), which keeps the text as set.
    const QString shown = memo.toPlainText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();

    // Wide enough, it shows whole and needs no tooltip.
    memo.resize(2000, 22);
    QApplication::processEvents();
    EXPECT_EQ(memo.toPlainText().toStdString(), title);
    EXPECT_TRUE(memo.toolTip().isEmpty());
}

}  // namespace
}  // namespace tally
