#include "reports/BiometryText.h"
#include "reports/CaseRecord.h"
#include "reports/ExamTimeClock.h"
#include "reports/ReportKind.h"
#include "support/SystemLocale.h"

#include <gtest/gtest.h>

namespace {

struct FormulaCase {
    uint8_t formula;
    const char* name;
    const char* constant;
};

class FormulaCells : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(FormulaCells, NameAndConstantFollowTheFormulaIndex) {
    IolRecord record;
    record.nFormula1 = GetParam().formula;
    record.nFormula2 = 1;
    record.fConstant1 = 3.456f;
    record.fConstant2 = 118.4f;
    TableCells cells = IolCells(record);
    EXPECT_EQ(cells[0][0], GetParam().name);
    EXPECT_EQ(cells[1][0], GetParam().constant);
    EXPECT_EQ(cells[0][2], "SRK-T");
    EXPECT_EQ(cells[1][2], "A:118.40");
}

INSTANTIATE_TEST_SUITE_P(Formulas, FormulaCells,
                         ::testing::Values(FormulaCase{4, "HOFFER-Q", "ACD:3.46"},
                                           FormulaCase{2, "BINKHORST", "ACD:3.46"},
                                           FormulaCase{5, "HAIGIS", "A:3.46"},
                                           FormulaCase{0, "SRK-II", "A:3.46"},
                                           FormulaCase{9, "SRK-II", "A:3.46"}));

TEST(BiometryText, ValuesShowExactlyTwoDecimals) {
    EXPECT_EQ(FormatBiometryValue(23.456f), "23.46");
    EXPECT_EQ(FormatBiometryValue(0.0f), "0.00");
    EXPECT_EQ(FormatBiometryValue(-1.005f), "-1.00");
}

TEST(BiometryText, AScanTableHasRowLabelsHeadersAndTheRecordsColumns) {
    AScanRecord record;
    for (int row = 0; row < 12; ++row) {
        for (int col = 0; col < 5; ++col) {
            record.fRows[row][col] = static_cast<float>(row * 10 + col);
        }
    }
    TableCells cells = AScanCells(record);
    ASSERT_EQ(cells.size(), 13u);
    EXPECT_EQ(cells[0], (std::vector<std::string>{"", "AC", "LENS", "VITR", "AL(mm)"}));
    EXPECT_EQ(cells[1][0], "#01");
    EXPECT_EQ(cells[9][0], "#09");
    EXPECT_EQ(cells[10][0], "#10");
    EXPECT_EQ(cells[11][0], "S.D.");
    EXPECT_EQ(cells[12][0], "AVG");
    // The leading value of a row is not shown: column 1 is AC.
    EXPECT_EQ(cells[1][1], "1.00");
    EXPECT_EQ(cells[12][4], "114.00");
    EXPECT_EQ(EmptyAScanCells()[5][2], "");
}

TEST(BiometryText, IolTableKeepsItsCaptionsAndPowerRows) {
    IolRecord record;
    record.fRows[4][3] = -0.126f;
    record.fAL = 23.456f;
    record.fAC = 3.1f;
    record.fK1 = 43.25f;
    record.fK2 = 44.0f;
    record.fDR = 1.5f;
    TableCells cells = IolCells(record);
    EXPECT_EQ(cells[2], (std::vector<std::string>{"IOL(D)", "REFR(D)", "IOL(D)", "REFR(D)"}));
    EXPECT_EQ(cells[kIolBoldRow][3], "-0.13");
    EXPECT_EQ(IolSummaryText(record), "AL:23.46,AC:3.10,K1:43.25,K2:44.00,DR:1.50");
    TableCells empty = EmptyIolCells();
    EXPECT_EQ(empty[0][0], "SRK-II");
    EXPECT_EQ(empty[0][2], "SRK-T");
    EXPECT_EQ(empty[1][0], "A:");
    EXPECT_EQ(empty[3][0], "");
    EXPECT_STREQ(kIolSummaryPlaceholder, "AL:   AC:   K1:   K2:   DR:   ");
}

// The texts reports print and the case store keeps are the same on every
// machine, whatever locale the system gives the program (a French one writes
// "23,47" with printf).
class BiometryTextUnderSystemLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(BiometryTextUnderSystemLocale, IsTheSameAsUnderTheCLocale) {
    testsupport::ScopedSystemLocale locale(GetParam());
    ASSERT_TRUE(locale.Active()) << GetParam() << " missing: run scripts/install-deps";
    if (std::string(GetParam()) == "fr_FR.UTF-8") {
        ASSERT_EQ(testsupport::ScopedSystemLocale::DecimalMark(), ",");
    }
    IolRecord iol;
    iol.fAL = 23.47f;
    iol.fK1 = 43.25f;
    iol.fK2 = 44.5f;
    iol.fDR = -1.5f;
    iol.nFormula1 = 4;
    iol.fConstant1 = 5.2f;
    iol.nFormula2 = 1;
    iol.fConstant2 = 118.4f;
    iol.fRows[4][1] = -0.25f;
    EXPECT_EQ(IolSummaryText(iol), "AL:23.47,AC:0.00,K1:43.25,K2:44.50,DR:-1.50");
    const TableCells cells = IolCells(iol);
    EXPECT_EQ(cells[1][0], "ACD:5.20");
    EXPECT_EQ(cells[1][2], "A:118.40");
    EXPECT_EQ(cells[kIolBoldRow][1], "-0.25");
    AScanRecord ascan;
    ascan.fRows[11][4] = 23.456f;
    EXPECT_EQ(AScanCells(ascan)[12][4], "23.46");
    EXPECT_EQ(AScanAxialLengthText(23.5f, 24.1f), "23.50");
    EXPECT_EQ(AScanAxialLengthText(0, 24.1f), "24.10");
    EXPECT_EQ(IolAxialLengthText(23.47f), "23.47");
}

INSTANTIATE_TEST_SUITE_P(Locales, BiometryTextUnderSystemLocale,
                         ::testing::Values("C", "fr_FR.UTF-8", "zh_CN.UTF-8"),
                         [](const auto& param) {
                             std::string name = param.param;
                             return name.substr(0, name.find('.'));
                         });

TEST(BiometryText, EyeTypeAndEyeSideKeys) {
    const char* types[] = {"12_0", "12_1", "12_2", "12_3", "11_0", "11_1", "11_2"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_STREQ(EyeTypeKey(i), types[i]);
    }
    // None, and indices the scanner should never send, show no name.
    EXPECT_EQ(EyeTypeKey(-1), nullptr);
    EXPECT_EQ(EyeTypeKey(7), nullptr);
    EXPECT_EQ(EyeTypeKey(-128), nullptr);
    EXPECT_STREQ(EyeSideKey(0), "11_0");
    EXPECT_STREQ(EyeSideKey(2), "11_2");
    EXPECT_EQ(EyeSideKey(3), nullptr);
}

TEST(ReportKind, CodesNamesAndTreeOrder) {
    EXPECT_STREQ(ReportTypeName(REPORT_IOL), "IOL Calculate Report");
    EXPECT_STREQ(TreeCaptionKey(REPORT_ALL_IMAGES), "15");
    for (int kind : {0, 3, 4, 6, 9}) {
        EXPECT_FALSE(IsReportKind(kind)) << kind;
    }
    EXPECT_EQ(kTreeKindOrder, (std::array<int, 5>{1, 2, 7, 8, 5}));
}

std::tm At(int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(ExamTimeClock, TheUnsavedCaseShowsTheTimeOfEveryPaintASavedOneNever) {
    CExamTimeClock clock;
    EXPECT_EQ(clock.OnPaint("", At(9, 5, 1), true), "2024-03-07 09:05:01");
    EXPECT_EQ(clock.OnPaint("2024-03-07 09:05:01", At(9, 5, 2), true), "2024-03-07 09:05:02");
    // Saved: the form keeps the time it was stored with.
    EXPECT_EQ(clock.OnPaint("2024-03-07 09:05:02", At(9, 5, 3), false), std::nullopt);
}

// Qt repaints a form whenever anything on it changes (a blinking cursor
// does): a loaded case must keep its time through any number of paints.
TEST(ExamTimeClock, ALoadedCaseKeepsItsTimeUntilTheFormIsReset) {
    for (bool unsaved : {false, true}) {
        CExamTimeClock clock;
        clock.SetLoadFlag();
        for (int second = 0; second < 10; ++second) {
            EXPECT_EQ(clock.OnPaint("2020-01-01 08:00:00", At(9, 0, second), unsaved),
                      std::nullopt);
        }
        EXPECT_TRUE(clock.LoadFlag());
        clock.ClearLoadFlag();
        EXPECT_EQ(clock.OnPaint("", At(9, 1, 0), true), "2024-03-07 09:01:00");
    }
}

TEST(ExamTimeClock, AFirstPaintThatFindsThePreviousTimeEndsThePause) {
    CExamTimeClock clock;
    clock.SetPreviousTime("2020-01-01 08:00:00");
    clock.SetLoadFlag();
    EXPECT_EQ(clock.OnPaint("2020-01-01 08:00:00", At(9, 0, 0), true), std::nullopt);
    EXPECT_FALSE(clock.LoadFlag());
    EXPECT_EQ(clock.OnPaint("2020-01-01 08:00:00", At(9, 0, 1), true), "2024-03-07 09:00:01");

    // Only the first paint after a load looks.
    clock.SetLoadFlag();
    EXPECT_EQ(clock.OnPaint("loaded", At(9, 0, 2), true), std::nullopt);
    EXPECT_EQ(clock.OnPaint("2020-01-01 08:00:00", At(9, 0, 3), true), std::nullopt);
    EXPECT_TRUE(clock.LoadFlag());
}

} // namespace
