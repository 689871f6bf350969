// The document model of CWordOffice (written Flat ODT) and the converter's
// failures against stand-in soffice programs.

#include "WordTestSupport.h"
#include "support/TestSupport.h"

#include "reports/word/WordOffice.h"

#include <gtest/gtest.h>
#include <regex>

namespace fs = std::filesystem;
using testsupport::StandInOffice;
using testsupport::TempAppDir;

namespace {

// The input is a std::string, not a C string, so that a case can carry a NUL byte. The name is
// only printed when a case fails.
struct CleanCase {
    const char* name;
    std::string input;
    std::string expected;
};

class CleanTextTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanTextTest, KeepsTabsAndLineFeedsOnly) {
    EXPECT_EQ(CWordOffice::CleanText(GetParam().input), GetParam().expected) << GetParam().name;
}

// The hex literals are split because a \x escape swallows every hex digit after it: "\x01b" would
// be the one byte 0x1B. The explicit length 9 keeps the part after the NUL in "d\0e"; without it
// the string would end after "d". In brokenUtf8 the sequence E8 B6 lacks its third byte, and each
// of its two bytes becomes one U+FFFD (EF BF BD). EF BF BF is U+FFFF, well-formed but no
// character, so it is dropped like the controls.
INSTANTIATE_TEST_SUITE_P(Cases, CleanTextTest,
                         ::testing::Values(CleanCase{"plain", "超声所见 ok", "超声所见 ok"},
                                           CleanCase{"controls",
                                                     std::string("a\x01"
                                                                 "b\x1F"
                                                                 "c\x7F"
                                                                 "d\0e",
                                                                 9),
                                                     "abcde"},
                                           CleanCase{"tabAndLineFeed", "a\tb\nc", "a\tb\nc"},
                                           CleanCase{"carriageReturns", "a\r\nb\rc", "a\nb\nc"},
                                           CleanCase{"c1Control",
                                                     "a\xC2\x85"
                                                     "b",
                                                     "ab"},
                                           CleanCase{"brokenUtf8",
                                                     "a\xE8\xB6"
                                                     "b",
                                                     "a\xEF\xBF\xBD\xEF\xBF\xBD"
                                                     "b"},
                                           CleanCase{"nonCharacter",
                                                     "a\xEF\xBF\xBF"
                                                     "b",
                                                     "ab"}));

class WordOfficeTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on an open
    // document.
    void SetUp() override { ASSERT_TRUE(word.CreateDocument()); }
    std::string Odt() const { return word.FlatOdt(); }
    // The search resumes one character after each hit, so overlapping matches count too.
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    }

    // Members are built in this order and destroyed in reverse, so app outlives word.
    TempAppDir app;
    CWordOffice word;
};

TEST_F(WordOfficeTest, TextKeepsSpacesTabsAndEscapesMarkup) {
    // A leading space and a run of spaces must be written as text:s, because ODF readers collapse
    // plain white space there. The single space after "c" stays a plain character, and \x01
    // vanishes.
    word.TypeText(" a   b\tc &<>\"'\x01");
    const std::string odt = Odt();
    EXPECT_NE(odt.find("<text:s text:c=\"1\"/>a<text:s text:c=\"3\"/>b<text:tab/>c "
                       "&amp;&lt;&gt;&quot;&apos;</text:span>"),
              std::string::npos)
        << odt;
}

TEST_F(WordOfficeTest, LineFeedStartsParagraphInCurrentFont) {
    word.SetFontName("黑体");
    word.SetFontSize(26);
    // The line feed ends the first paragraph, so the alignment and size set next apply to the
    // second one only.
    word.TypeText("医院\n");
    word.SetAlignment(CWordOffice::kAlignCenter);
    word.SetFontSize(16);
    word.TypeText("标题");
    const std::string odt = Odt();
    EXPECT_NE(odt.find("style:font-name-asian=\"黑体\" style:font-name-complex=\"黑体\" "
                       "fo:font-size=\"26.00pt\" style:font-size-asian=\"26.00pt\""),
              std::string::npos);
    // Automatic style names are numbered, so the paragraph is found by its text and the captured
    // name then leads to the style's definition.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(odt, m,
                                  std::regex("<text:p text:style-name=\"(P\\d+)\"><text:span "
                                             "text:style-name=\"T\\d+\">标题")));
    EXPECT_NE(odt.find("style:name=\"" + m[1].str() +
                       "\" style:family=\"paragraph\" style:parent-style-name=\"Standard\">"
                       "<style:paragraph-properties fo:text-align=\"center\""),
              std::string::npos);
}

TEST_F(WordOfficeTest, AdjacentTablesKeepAParagraphBetween) {
    word.AddTable(1, 2, CWordOffice::kBorderNone);
    word.MoveDown(20, CWordOffice::kUnitLine);
    word.AddTable(1, 2, CWordOffice::kBorderSingle);
    const std::string odt = Odt();
    EXPECT_EQ(Count(odt, "<table:table "), 2U);
    // Word joins two tables that touch, so a paragraph has to stand between them.
    EXPECT_EQ(odt.find("</table:table>\n<table:table "), std::string::npos);
    // The first table takes the place of the empty first paragraph.
    EXPECT_NE(odt.find("<office:text>\n<table:table "), std::string::npos);
}

TEST_F(WordOfficeTest, MergedCellsSpanAndCoverTheirGrid) {
    const int table = word.AddTable(2, 3, CWordOffice::kBorderNone);
    // Rows and columns count from 1. The merge of 2 x 2 cells leaves one spanning cell and 2 * 2 -
    // 1 = 3 covered ones, while cell (2, 3) lies outside and keeps its grid number.
    word.MergeCells(table, 1, 1, 2, 2, "");
    word.SetCellText(table, 1, 1, "note");
    word.SetCellText(table, 1, 2, "covered");
    word.SetCellText(table, 2, 3, "time");
    const std::string odt = Odt();
    EXPECT_NE(odt.find("table:number-columns-spanned=\"2\" table:number-rows-spanned=\"2\">"),
              std::string::npos);
    EXPECT_EQ(Count(odt, "<table:covered-table-cell/>"), 3U);
    // Text set in a covered cell is not written. The pattern ends in "</" so that it can't match
    // the element name covered-table-cell.
    EXPECT_EQ(odt.find("covered</"), std::string::npos);
    EXPECT_NE(odt.find(">time</text:span>"), std::string::npos);
}

TEST_F(WordOfficeTest, PicturesThatCannotBeReadAreSkipped) {
    testsupport::WriteBmp(app.path() / "a.bmp", 8, 6);
    std::ofstream(app.path() / "text.bmp") << "not a picture";
    for (const std::string& path :
         {std::string(), std::string(" "), (app.path() / "none.bmp").string(),
          (app.path() / "text.bmp").string()}) {
        EXPECT_FALSE(word.InsertPicture(path, CWordOffice::kPictureSized, 10, 10)) << path;
    }
    EXPECT_EQ(Count(Odt(), "<draw:frame"), 0U);
    // Without kPictureSized the size comes from the picture: 8 x 6 pixels at 0.75 pt each give
    // 6.00 x 4.50 pt.
    EXPECT_TRUE(word.InsertPicture((app.path() / "a.bmp").string(), 0, 0, 0));
    EXPECT_TRUE(word.InsertPicture((app.path() / "a.bmp").string(), CWordOffice::kPictureSized,
                                   242.55F, 70.67F));
    const std::string odt = Odt();
    EXPECT_NE(odt.find("svg:width=\"6.00pt\" svg:height=\"4.50pt\""), std::string::npos);
    EXPECT_NE(odt.find("svg:width=\"242.55pt\" svg:height=\"70.67pt\""), std::string::npos);
    // "Qk" is how base64 begins for data starting with "BM", the signature of a BMP file.
    EXPECT_NE(odt.find("draw:mime-type=\"image/bmp\"><office:binary-data>Qk"), std::string::npos);
}

TEST(WordOfficeSaveTest, NoDocumentIsAFailure) {
    CWordOffice word;
    EXPECT_FALSE(word.SaveDocumentAs("/tmp/never.doc"));
    EXPECT_EQ(word.LastError(), Msg::WordDocumentFailed);
}

// Stand-in soffice programs that fail: whatever they do, no file appears
// and a file already at the target stays as it was.
struct FailureCase {
    const char* name;
    const char* body; // empty: no soffice at all
    // Compared only for cases with a body; an empty one already ends at CreateDocument.
    CDocConverter::Status status;
    Msg error;
};

class ConverterFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConverterFailureTest, WritesNothing) {
    TempAppDir app;
    const FailureCase& c = GetParam();
    SCOPED_TRACE(c.name);
    const fs::path bin = app.path() / "bin";
    // The script first records its shell's process id, which the check for surviving processes
    // reads later.
    StandInOffice office(bin,
                         std::string("echo $$ > ") + (app.path() / "pid").string() + "\n" + c.body);
    if (!*c.body) {
        fs::remove(bin / "soffice");
    }
    const fs::path target = app.path() / "report.doc";
    // The temporary stream closes at the end of this statement, so "old" is on disk before the
    // export starts.
    std::ofstream(target) << "old";

    // The limit cuts off the 600-second sleeps of the hanging case; the other scripts end by
    // themselves.
    CWordOffice word{CDocConverter(std::chrono::milliseconds(1500))};
    if (!*c.body) {
        EXPECT_FALSE(word.CreateDocument());
        EXPECT_EQ(word.LastError(), Msg::WordApplicationFailed);
    } else {
        ASSERT_TRUE(word.CreateDocument());
        word.TypeText("x");
        EXPECT_FALSE(word.SaveDocumentAs(target.string()));
        EXPECT_EQ(word.LastConvertStatus(), c.status);
        EXPECT_EQ(word.LastError(), c.error);
        // If the script never ran, pid stays 0 and the assertion stops the test before group 0 is
        // queried.
        int pid = 0;
        std::ifstream(app.path() / "pid") >> pid;
        ASSERT_GT(pid, 0);
        // The whole group is polled, not just the shell, because the hanging script also leaves a
        // sleep in the background. The shell's id serves as the group's id, so soffice has to be
        // started as leader of its own group.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !testsupport::GroupAlive(pid); }));
    }
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "old");
    // Only the top level is scanned, which is where the target lies; a partial file left beside it
    // fails the test.
    for (const auto& entry : fs::directory_iterator(app.path())) {
        EXPECT_NE(entry.path().extension(), ".part");
    }
}

// An exit code of 0 is not enough for success, and neither is a file of the right name:
// writesNoWordFile picks the directory after --outdir from its arguments and puts plain text there
// as report.doc, which still counts as NoOutput.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterFailureTest,
    ::testing::Values(
        FailureCase{"missing", "", CDocConverter::Status::NotInstalled, Msg::WordApplicationFailed},
        FailureCase{"exitsWithoutOutput", "exit 0", CDocConverter::Status::NoOutput,
                    Msg::WordConvertFailed},
        FailureCase{"writesNoWordFile",
                    "while [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                    "echo text > \"$out/report.doc\"",
                    CDocConverter::Status::NoOutput, Msg::WordConvertFailed},
        FailureCase{"hangs", "/bin/sleep 600 &\n/bin/sleep 600", CDocConverter::Status::TimedOut,
                    Msg::WordConvertTimedOut}));

} // namespace
