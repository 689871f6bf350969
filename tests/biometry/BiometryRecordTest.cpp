#include "biometry/BiometryRecord.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

TEST(Formula, NamesAndConstantCaptions) {
    const std::pair<int, const char*> names[] = {{0, "SRK-II"},   {1, "SRK-T"},    {2, "BINKHORST"},
                                                 {3, "HOLLADAY"}, {4, "HOFFER-Q"}, {5, "HAIGIS"},
                                                 {9, "SRK-II"},   {255, "SRK-II"}};
    for (const auto& [code, name] : names) {
        EXPECT_STREQ(FormulaName(code), name) << code;
    }
    EXPECT_EQ(LensConstantText(2, 5.555f), "ACD:5.55");
    EXPECT_EQ(LensConstantText(4, 3.1f), "ACD:3.10");
    EXPECT_EQ(LensConstantText(1, 118.4f), "A:118.40");
    EXPECT_EQ(LensConstantText(0, 118.4f), "A:118.40");
}

} // namespace
