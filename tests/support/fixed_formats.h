// Fixed number and date-time texts for tests whose expected texts hold
// them, whatever the machine's locale: a full stop as decimal point, commas
// between thousands, and a time as "@" and its day number to four decimals.
#pragma once

#include <gtest/gtest.h>

#include "common/datetime.h"
#include "common/text.h"

namespace tally::testing {

class FixedFormatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetNumberFormat({".", ","});
        SetDateTimeFormatter([](double d) { return "@" + FloatStr(d, 4); });
    }
    void TearDown() override { SetDateTimeFormatter({}); }
};

}  // namespace tally::testing
