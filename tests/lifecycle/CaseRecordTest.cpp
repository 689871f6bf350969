/*
 * Checks how a typed age and measured axial lengths become the values of a case record.
 */
#include "reports/CaseRecord.h"

#include <gtest/gtest.h>

namespace {

TEST(CaseRecord, AgeEndsAtTheFirstNonDigit) {
    struct Case {
        const char* text;
        int age;
    };
    // Leading blanks are skipped, a number beyond the int range stops at 2147483647, and "-3"
    // gives 0 rather than a negative age.
    for (Case c : {Case{"12a", 12}, Case{"", 0}, Case{"a12", 0}, Case{" 45", 45}, Case{"7 y", 7},
                   Case{"99999999999", 2147483647}, Case{"-3", 0}}) {
        EXPECT_EQ(ParseAgeText(c.text), c.age) << c.text;
    }
}

TEST(CaseRecord, AxialLengthOfAnATypeCase) {
    // The first length wins unless it is 0.
    EXPECT_EQ(AScanAxialLengthText(23.5f, 0), "23.50");
    EXPECT_EQ(AScanAxialLengthText(0, 22.25f), "22.25");
    EXPECT_EQ(AScanAxialLengthText(23.5f, 23.5f), "23.50");
    // Different lengths: the A-scan mean, not a bitwise mixture of both.
    EXPECT_EQ(AScanAxialLengthText(24.5f, 22.0f), "24.50");
    EXPECT_EQ(AScanAxialLengthText(0, 0), "0.00");
    EXPECT_EQ(IolAxialLengthText(23.456f), "23.46");
}

} // namespace
