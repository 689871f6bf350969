#include "app/AnsiText.h"

#include <gtest/gtest.h>

namespace {

TEST(AnsiText, RoundTripsChineseThroughGbk) {
    ASSERT_TRUE(SetAnsiCodePage("GBK"));
    EXPECT_EQ(ToAnsi("男"), "\xC4\xD0");
    EXPECT_EQ(FromAnsi("\xC4\xD0"), "男");
    EXPECT_EQ(FromAnsi(ToAnsi("张三 Zhang")), "张三 Zhang");
}

TEST(AnsiText, UnmappableAndInvalidTextDegradesPerCharacter) {
    ASSERT_TRUE(SetAnsiCodePage("GBK"));
    EXPECT_EQ(ToAnsi("a\xF0\x9F\x98\x80"
                     "b"),
              "a?b");
    EXPECT_EQ(FromAnsi("a\xFF"
                       "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_FALSE(SetAnsiCodePage("NO-SUCH-PAGE"));
    EXPECT_EQ(AnsiCodePage(), "GBK");
}

TEST(AnsiText, FieldsStopAtTheTerminatorAndKeepIt) {
    char field[21];
    PutField(field, sizeof field, std::string(25, 'n'));
    EXPECT_EQ(FieldText(field, sizeof field), std::string(20, 'n'));
    EXPECT_EQ(field[20], '\0');
    PutField(field, sizeof field, "Li");
    EXPECT_EQ(FieldText(field, sizeof field), "Li");
    const char full[3] = {'a', 'b', 'c'};
    EXPECT_EQ(FieldText(full, sizeof full), "abc");
}

} // namespace
