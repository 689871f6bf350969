/*
 * Checks the PDF export from its text helpers up to the finished file. Line breaking and UTF-8
 * decoding are called directly; the other tests fill a form snapshot, export it into a temporary
 * folder and read the result back as words, fonts, picture counts or pixels. The expected boxes
 * are written out here in PDF coordinates, with y growing upwards from the page's foot, while the
 * words read back have y growing downwards from its head, so comparisons go through H - y. The
 * fixture supplies the folder, a logo and four pictures, and most tests export to the same default
 * name in it.
 */
#include "reports/LineBreaker.h"
#include "reports/ReportKind.h"
#include "reports/pdf/PdfReport.h"

#include "reports/PdfSampleForms.h"
#include "reports/PdfToolRunner.h"
#include "support/SystemLocale.h"
#include "support/TestSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using pdftools::Word;

// A4 in points: 210 mm / 25.4 x 72 = 595.276 and 297 mm / 25.4 x 72 = 841.89.
constexpr double W = 595.276;
constexpr double H = 841.89;
// Height of a line of Liberation Sans (ascent 905, descent 211) per point.
constexpr double kLatinLineHeight = 1.116;

// ---------------------------------------------------------------------------
// Line breaking

double TestWidth(char32_t c) {
    // Stands in for a font with whole-number widths, so that a box of width 4 holds two Chinese
    // characters or four Latin letters and the expected breaks can be counted by hand.
    return IsCjkBreakable(c) ? 2 : 1;
}

// `width` is in the units of TestWidth, and `maxLines` is the number of lines the box holds; text
// beyond the last of them is cut.
struct BreakCase {
    std::u32string text;
    double width;
    int maxLines;
    std::vector<std::u32string> lines;
};

class LineBreaking : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreaking, BreaksWhereTheRulesAllow) {
    const BreakCase& c = GetParam();
    EXPECT_EQ(BreakLines(c.text, c.width, c.maxLines, TestWidth), c.lines);
}

// In the punctuation case "中文" would fill the width of 4, but the comma would then open the next
// line, so 文 moves down with it. In the two-line case "aaa" stands alone because "aaa b" would
// split a word, while the last line takes "bbb c", exactly 5 wide, even though that cuts "ccc".
INSTANTIATE_TEST_SUITE_P(Cases, LineBreaking,
                         ::testing::Values(
                             // Latin text breaks at spaces, which vanish at the break.
                             BreakCase{U"hello world", 5, 9, {U"hello", U"world"}},
                             // CJK text breaks between any two characters, without spaces.
                             BreakCase{U"中文中文中文", 4, 9, {U"中文", U"中文", U"中文"}},
                             // No line starts with closing punctuation.
                             BreakCase{U"中文，中文", 4, 9, {U"中", U"文，", U"中文"}},
                             // A word wider than the box breaks where the box ends.
                             BreakCase{U"abcdefghij", 4, 9, {U"abcd", U"efgh", U"ij"}},
                             // A hard break keeps the indentation of the next line.
                             BreakCase{U"abc\n  def", 10, 9, {U"abc", U"  def"}},
                             // A box of one line reads hard breaks as spaces and cuts at its end.
                             BreakCase{U"abc\ndef ghi", 6, 1, {U"abc de"}},
                             // The last line the box holds is cut where the box ends.
                             BreakCase{U"aaa bbb ccc", 5, 2, {U"aaa", U"bbb c"}},
                             // Mixed text: CJK next to Latin is a break opportunity.
                             BreakCase{U"AL值23.5", 4, 9, {U"AL值", U"23.5"}},
                             BreakCase{U"", 10, 3, {U""}}));

TEST(PdfText, MalformedUtf8BecomesReplacementCharacters) {
    // Bytes that form no valid sequence give one U+FFFD each, so a character cut off after two of
    // its three bytes gives two. The literal "a\xff" is closed before "b" because b is a hex digit
    // and would be read as part of the escape.
    const std::pair<std::string, std::u32string> cases[] = {
        {"Fran\xc3\xa7ois", U"François"},
        {"\xe5\xbc\xa0", U"张"},
        {"a\xff"
         "b",
         U"a\uFFFDb"},
        {"\xe5\xbc", U"\uFFFD\uFFFD"},
        {"\xc0\xaf", U"\uFFFD\uFFFD"}, // over-long "/"
        {"\xf0\x9f\x98\x80", U"\U0001F600"},
    };
    for (const auto& [utf8, expected] : cases) {
        EXPECT_EQ(Utf8ToCodePoints(utf8), expected) << utf8;
        // Only text without replacements can be turned back into the same bytes; U+FFFD no longer
        // tells which byte it replaced.
        if (expected.find(U'\uFFFD') == std::u32string::npos) {
            EXPECT_EQ(CodePointsToUtf8(expected), utf8);
        }
    }
    // A tab becomes eight spaces wherever it stands, and CR LF counts as one line break.
    EXPECT_EQ(NormaliseBoxText(U"a\tb\r\nc"), U"a        b\nc");
}

// ---------------------------------------------------------------------------
// Shared fixture: a program folder with pictures and a logo.

std::string MakePicture(const fs::path& path, int width = 320, int height = 240) {
    // cv::Mat takes rows before columns, hence height first. imwrite picks the format from the
    // extension of the path, which lets the format test reuse this function with other names.
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(40, 40, 40));
    cv::rectangle(image, {width / 4, height / 4}, {width / 2, height / 2},
                  cv::Scalar(220, 220, 220), cv::FILLED);
    cv::imwrite(path.string(), image);
    return path.string();
}

class PdfExportTest : public ::testing::Test {
protected:
    PdfExportTest() {
        logo = MakePicture(dir.path() / "logo_74x74.bmp", 74, 74);
        // Four pictures are enough for the kind with the most slots; kinds with fewer are given
        // the same list.
        for (int i = 0; i < 4; ++i) {
            pictures.push_back(MakePicture(dir.path() / ("picture" + std::to_string(i) + ".bmp")));
        }
    }

    std::string Out(const std::string& name = "report.pdf") const {
        return (dir.path() / name).string();
    }

    testsupport::TempAppDir dir;
    std::string logo;
    std::vector<std::string> pictures;
};

// Runs the words together in the order they were read. Spaces and line ends are lost, so a text
// that was wrapped comes back in one piece, and expected texts that contain spaces must pass
// through WithoutSpaces first.
std::string Joined(const std::vector<Word>& words) {
    std::string all;
    for (const Word& word : words) {
        all += word.text;
    }
    return all;
}

std::string WithoutSpaces(std::string text) {
    // Works byte by byte, which cannot damage UTF-8: the bytes of a multi-byte character are never
    // equal to a space or a tab.
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }),
        text.end());
    return text;
}

// ---------------------------------------------------------------------------
// Every text lands in its box.

struct Rect {
    // In PDF coordinates. Text hangs from `top`, which is not always the higher edge: the doctor's
    // box has top 80 and bottom 110, and its line still starts at 80 and runs down from there.
    double left, top, right, bottom;
};

// One text of the form: its control id, the box it must land in and its font size in points.
struct ExpectedBox {
    int id;
    Rect box;
    double size;
    // False for the values of the text sections, which start on the second
    // line.
    bool firstLine = true;
};

// Lists where each text of a kind belongs. The numbers are a second, separate statement of the
// page layout, so moving something in the exporter means changing it here as well.
std::vector<ExpectedBox> ExpectedBoxes(int kind) {
    const pdfsamples::FormIds& ids = pdfsamples::IdsOf(kind);
    std::vector<ExpectedBox> boxes = {
        {ids.hospital, {50, H - 50, W - 50, H - 70}, 26},
        {ids.title, {50, H - 90, W - 50, H - 100}, 20},
        {ids.note, {40, 70, 300, 20}, 15},
    };
    // In the order of ids.fields: five boxes in the upper row, four in the lower one. Index 6, the
    // second of the lower row, is the name that other tests fill in.
    const Rect fieldBoxes[pdfsamples::kFieldCount] = {
        {40, H - 140, 160, H - 155},     {165, H - 140, 255, H - 155},
        {260, H - 140, 350, H - 155},    {355, H - 140, 445, H - 155},
        {450, H - 140, W - 40, H - 155}, {40, H - 175, 160, H - 190},
        {165, H - 175, 350, H - 190},    {355, H - 175, 459, H - 190},
        {460, H - 175, W - 40, H - 190}};
    // Caption and value share one box, so both tokens are checked against the same edges. With
    // valueOnFirstLine false the value need not touch the top edge.
    auto field = [&](pdfsamples::FieldIds f, Rect box, double size, bool valueOnFirstLine) {
        boxes.push_back({f.caption, box, size});
        boxes.push_back({f.value, box, size, valueOnFirstLine});
    };
    for (int i = 0; i < pdfsamples::kFieldCount; ++i) {
        field(ids.fields[i], fieldBoxes[i], 15, true);
    }
    field(ids.doctor, {310, 80, W - 40, 110}, 15, true);
    field(ids.exam, {310, 50, W - 40, 80}, 15, true);
    // Caption id 0 marks a kind without text sections; adding boxes for it would look for texts
    // that are not on the page.
    if (ids.findings.caption != 0) {
        field(ids.findings, {40, 400, W - 30, 160}, 15, false);
        field(ids.diagnosis, {40, 150, W - 30, 105}, 15, false);
    }
    if (kind == REPORT_A_TYPE) {
        // Some of these boxes overlap: 1226 reaches from 40 to 160 and 1386 starts at 120. The
        // test's tokens are short enough to stay apart there.
        const std::pair<int, Rect> labels[] = {
            {1226, {40, H - 290, 160, H - 305}},  {1382, {300, H - 290, 400, H - 305}},
            {1386, {120, H - 290, 290, H - 305}}, {1383, {360, H - 290, 550, H - 305}},
            {1227, {40, H - 518, 85, H - 305}},   {1384, {300, H - 518, 340, H - 305}},
            {1380, {87, H - 518, 340, H - 305}},  {1385, {342, H - 518, 600, H - 305}}};
        for (auto [id, box] : labels) {
            boxes.push_back({id, box, 10});
        }
    } else if (kind == REPORT_IOL) {
        boxes.push_back({1421, {40, H - 210, 150, H - 195}, 15});
        boxes.push_back({1424, {40, H - 480, 150, H - 465}, 15});
        boxes.push_back({1422, {40, H - 225, W - 30, H - 210}, 12});
        boxes.push_back({1425, {40, H - 495, W - 30, H - 480}, 12});
    }
    return boxes;
}

// One table cell: where its text sits in the snapshot's table, and the box and size it must have
// on the page.
struct ExpectedCell {
    int grid, row, column;
    Rect box;
    double size;
};

// Lists the table cells of a kind, and nothing for kinds without tables. Grid ids do not fix a
// shape: 1434 is a table of 13 x 5 in the A-type report and one of 12 x 4 in the IOL report.
std::vector<ExpectedCell> ExpectedCells(int kind) {
    std::vector<ExpectedCell> cells;
    auto iolTable = [&](int grid, double left, double top, double column, double rowHeight,
                        double size, double boldSize, double shift) {
        for (int r = 0; r < 12; ++r) {
            for (int c = 0; c < 4; ++c) {
                // The first two rows have cells merged in pairs, so columns 0 and 2 are twice as
                // wide and the odd ones are left out.
                if (r < 2 && c % 2 == 1) {
                    continue;
                }
                double width = r < 2 ? 2 * column : column;
                // Row 7 is set larger and starts nearer to its upper line. For grid 1434 of the
                // IOL report, column 2 of row 7 runs from 40 + 2 x 130 = 300 to 430 and from H -
                // 250 - 126 - 1 = H - 377 down to H - 394. Those 17 points hold a 15-point Latin
                // line of 16.74; the usual inset of 3 would leave 15.
                double boxTop = top - rowHeight * r - (r == 7 ? (kind == REPORT_IOL ? 1 : 2) : 3);
                cells.push_back({grid,
                                 r,
                                 c,
                                 {left + column * c + shift, boxTop,
                                  left + column * c + width + shift, top - rowHeight * (r + 1)},
                                 r == 7 ? boldSize : size});
            }
        }
    };
    if (kind == REPORT_A_TYPE) {
        // Two tables of the same shape side by side, the second 260 points to the right; column 1
        // thus starts at 91 in the first and at 351 in the second.
        for (auto [grid, shift] : {std::pair{1433, 0.0}, std::pair{1434, 260.0}}) {
            for (int r = 0; r < 13; ++r) {
                for (int c = 0; c < 5; ++c) {
                    cells.push_back({grid,
                                     r,
                                     c,
                                     {40 + 51.0 * c + shift, H - 307 - 15.0 * r - 2,
                                      91 + 51.0 * c + shift, H - 307 - 15.0 * (r + 1)},
                                     10});
                }
            }
        }
        iolTable(1435, 40, H - 535, 64, 16, 10, 13, 0);
        iolTable(1436, 40, H - 535, 64, 16, 10, 13, 260);
    } else if (kind == REPORT_IOL) {
        iolTable(1434, 40, H - 250, 130, 18, 12, 15, 0);
        iolTable(1436, 40, H - 515, 130, 18, 12, 15, 0);
    }
    return cells;
}

// A text that occurs once per page: grid 1433, row 2, column 4 gives "d2.4". Only the last digit
// of the grid id counts, so two grids of one page must not share it.
std::string CellToken(int grid, int row, int column) {
    return std::string(1, static_cast<char>('a' + grid % 10)) + std::to_string(row) + "." +
           std::to_string(column);
}

// Needs an exact match. A missing word gives null and is left to the caller to report; a word
// found twice fails the test here, since a text drawn twice could hide a wrong position. The
// pointer goes into `words`, which must outlive it.
const Word* FindWord(const std::vector<Word>& words, const std::string& text) {
    const Word* found = nullptr;
    for (const Word& word : words) {
        if (word.text == text) {
            if (found) {
                ADD_FAILURE() << "twice: " << text;
            }
            found = &word;
        }
    }
    return found;
}

// Height of a line per point: Liberation Sans alone, or with WenQuanYi
// Zen Hei (ascent 962, descent 296) on a page that needs it.
double LineHeight(bool cjkPage) {
    return cjkPage ? 1.258 : kLatinLineHeight;
}

// Compares one word with its box, allowing a point for rounding. A null word ends only this
// function, not the test, so the caller carries on with the next box and has to test the pointer
// itself before using it.
void ExpectInBox(const Word* word, const std::string& token, Rect box, double size, bool firstLine,
                 bool cjkPage) {
    ASSERT_NE(word, nullptr) << token;
    // The left and right edges hold for every box, so a text that ran out of its box sideways is
    // caught whatever its height.
    EXPECT_GE(word->x0, box.left - 1) << token;
    EXPECT_LE(word->x1, box.right + 1) << token;
    EXPECT_GE(word->y0, H - box.top - 1) << token;
    if (firstLine) {
        // The first line touches the top edge: its tallest font's ascent does.
        EXPECT_LE(word->y0, H - box.top + 1 + 0.1 * size) << token;
    }
    // A box lower than one line still shows that line; a taller one keeps
    // its lines above its bottom edge.
    if (box.top - box.bottom >= LineHeight(cjkPage) * size) {
        // Skipped when top - bottom is less than a line. That covers low boxes as well as those
        // given with top under bottom, where the difference is negative: 80 - 110 = -30 for the
        // doctor.
        EXPECT_LE(word->y1, H - box.bottom + 1) << token;
    }
    if (!cjkPage) {
        // The word's height gives back its font size: 16.74 / 1.116 = 15. On a page with the
        // Chinese font the height no longer depends on Liberation Sans alone, so the size is not
        // checked there.
        EXPECT_NEAR((word->y1 - word->y0) / kLatinLineHeight, size, 0.5) << token;
    }
}

struct LayoutCase {
    int kind;
    bool cjk;
};

class PdfLayout : public PdfExportTest, public ::testing::WithParamInterface<LayoutCase> {};

// Puts a different token into every expected box and cell, exports once and looks each token up by
// its text. A text drawn in another's place is therefore found, but outside its own box.
TEST_P(PdfLayout, EveryTextLandsInItsBox) {
    const auto [kind, cjk] = GetParam();
    FormSnapshot form;
    form.nKind = kind;
    std::map<int, std::string> tokens;
    std::vector<ExpectedBox> boxes = ExpectedBoxes(kind);
    for (const ExpectedBox& box : boxes) {
        // The leading Chinese character makes the page need the second font, with its taller
        // lines; the id keeps the tokens different from each other.
        std::string token = (cjk ? "字" : "k") + std::to_string(box.id);
        tokens[box.id] = token;
        form.texts[box.id] = token;
    }
    // The text sections put their captions on a line of their own.
    std::vector<ExpectedCell> cells = ExpectedCells(kind);
    for (const ExpectedCell& cell : cells) {
        auto& table = form.tables[cell.grid];
        // Sized for the largest table, 13 x 5; the smaller ones leave the rest empty. Coming back
        // for the next cell of the same grid changes nothing, so tokens already set are kept.
        table.resize(13, std::vector<std::string>(5));
        table[cell.row][cell.column] = CellToken(cell.grid, cell.row, cell.column);
    }
    ASSERT_TRUE(CPdfReport::ExportPdf(form, Out()).Ok());

    std::vector<Word> words = pdftools::Words(Out());
    for (const ExpectedBox& box : boxes) {
        ExpectInBox(FindWord(words, tokens[box.id]), tokens[box.id], box.box, box.size,
                    box.firstLine, cjk);
    }
    for (const ExpectedCell& cell : cells) {
        std::string token = CellToken(cell.grid, cell.row, cell.column);
        const Word* word = FindWord(words, token);
        ExpectInBox(word, token, cell.box, cell.size, true, cjk);
        // ExpectInBox has already reported a missing word; this only keeps the null pointer from
        // being used.
        if (word) {
            // Cells are centred.
            EXPECT_NEAR((word->x0 + word->x1) / 2, (cell.box.left + cell.box.right) / 2, 1)
                << token;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(KindsAndScripts, PdfLayout,
                         ::testing::Values(LayoutCase{1, false}, LayoutCase{1, true},
                                           LayoutCase{2, false}, LayoutCase{2, true},
                                           LayoutCase{5, false}, LayoutCase{5, true},
                                           LayoutCase{7, false}, LayoutCase{7, true},
                                           LayoutCase{8, false}, LayoutCase{8, true}));

// ---------------------------------------------------------------------------
// Every kind in every language: embedded fonts, pictures, every character.

struct KindLanguage {
    int kind;
    int language;
};

class PdfKindsAndLanguages : public PdfExportTest,
                             public ::testing::WithParamInterface<KindLanguage> {};

// Exports the sample form of a kind in a language, then looks at it in three ways: the fonts and
// pictures listed in the file, the text read back, and the pixels of the name.
TEST_P(PdfKindsAndLanguages, EmbedsItsFontsAndShowsEveryCharacter) {
    const auto [kind, language] = GetParam();
    FormSnapshot form = pdfsamples::SampleForm(kind, language, pictures, logo);
    const pdfsamples::FormIds& ids = pdfsamples::IdsOf(kind);
    // A Chinese name and an accented Latin one go into every report whatever its language, so the
    // English and French ones need Chinese glyphs too.
    form.texts[ids.fields[6].value] = "张伟明";
    form.texts[ids.doctor.value] = "Dr. François Lefèvre";
    {
        // Made on a desktop of the report's language (a French one writes a
        // comma as decimal mark with printf).
        const char* const systemLocales[] = {"zh_CN.UTF-8", "C", "fr_FR.UTF-8"};
        testsupport::ScopedSystemLocale locale(systemLocales[language]);
        // Without the locale the export would run with a decimal point after all and prove
        // nothing, so its absence is a failure and not a skip.
        ASSERT_TRUE(locale.Active())
            << systemLocales[language] << " missing: run scripts/install-deps";
        ASSERT_TRUE(CPdfReport::ExportPdf(form, Out()).Ok());
    }

    std::vector<std::string> fonts = pdftools::FontRows(Out());
    ASSERT_FALSE(fonts.empty());
    for (const std::string& row : fonts) {
        EXPECT_NE(row.find(" yes "), std::string::npos) << "not embedded: " << row;
    }
    // The logo plus one picture for each slot of the kind.
    EXPECT_EQ(pdftools::ImageCount(Out()), 1 + pdfsamples::SlotCount(kind));

    std::vector<Word> words = pdftools::Words(Out());
    const std::string all = Joined(words);
    for (int id : {ids.hospital, ids.title, ids.note, ids.doctor.value, ids.fields[5].caption}) {
        EXPECT_NE(all.find(WithoutSpaces(form.texts[id])), std::string::npos) << form.texts[id];
    }

    // A font without the glyphs would still give the text back: look at ink.
    auto name = std::find_if(words.begin(), words.end(), [](const Word& w) {
        return w.text.find("张伟明") != std::string::npos;
    });
    ASSERT_NE(name, words.end());
    // The word's coordinates in points are used below as pixel positions, so the page must be
    // rendered at one pixel per point.
    pdftools::Grey page = pdftools::Render(Out(), (dir.path() / "page").string());
    ASSERT_GT(page.width, 0);
    int ink = 0;
    int area = 0;
    for (int y = static_cast<int>(name->y0); y < static_cast<int>(name->y1); ++y) {
        for (int x = static_cast<int>(name->x0); x < static_cast<int>(name->x1); ++x) {
            // Counts the dark pixels inside the name's box. A name of 45 x 18 pixels, 810 in all,
            // needs more than 81 of them; blank glyphs would leave almost none.
            ink += page.At(x, y) < 128;
            ++area;
        }
    }
    EXPECT_GT(ink, area / 10) << "ink " << ink << " of " << area;
}

// The product of five kinds and three languages, 15 cases, with the kinds given by number.
INSTANTIATE_TEST_SUITE_P(All, PdfKindsAndLanguages, ::testing::ValuesIn([] {
                             std::vector<KindLanguage> cases;
                             for (int kind : {1, 2, 5, 7, 8}) {
                                 for (int language : {0, 1, 2}) {
                                     cases.push_back({kind, language});
                                 }
                             }
                             return cases;
                         }()));

// ---------------------------------------------------------------------------
// Hostile input: nothing vanishes, nothing breaks the export.

struct HostileCase {
    // `change` spoils a good sample form and may put files into the test folder; `check` gets the
    // words read back and the path of the PDF. `name` becomes part of the test's name, so it may
    // hold only letters and digits and must be unique.
    const char* name;
    int kind;
    std::function<void(FormSnapshot&, const fs::path&)> change;
    std::function<void(const std::vector<Word>&, const std::string& pdf)> check;
};

// These ids suit only the cases that export kind 1; a case for another kind that edits texts needs
// that kind's own ids.
const pdfsamples::FormIds& Ids1() {
    return pdfsamples::IdsOf(REPORT_SINGLE_B);
}

std::vector<Word> WordsIn(const std::vector<Word>& words, Rect box) {
    std::vector<Word> inside;
    for (const Word& w : words) {
        // A word must fit sideways, but of its height only the upper edge has to lie in the box,
        // so a last line that hangs over the lower edge still counts.
        if (w.x0 >= box.left - 1 && w.x1 <= box.right + 1 && w.y0 >= H - box.top - 1 &&
            w.y0 <= H - box.bottom + 1) {
            inside.push_back(w);
        }
    }
    return inside;
}

// The value's beginning is shown, cut at the box's right edge.
std::function<void(const std::vector<Word>&, const std::string&)> ShownCut(std::string prefix,
                                                                           Rect box) {
    // The prefix and box are copied into the returned function because it runs long after ShownCut
    // has returned. Only the beginning of the value is compared; how many characters fit depends
    // on the font.
    return [prefix, box](const std::vector<Word>& words, const std::string&) {
        auto word = std::find_if(words.begin(), words.end(),
                                 [&](const Word& w) { return w.text.rfind(prefix, 0) == 0; });
        ASSERT_NE(word, words.end()) << prefix;
        EXPECT_GE(word->x0, box.left - 1);
        EXPECT_LE(word->x1, box.right + 1);
    };
}

// The logo counts as a picture, so 1 means that the logo is there and every slot stayed empty.
void PictureCount(int expected, const std::string& pdf) {
    EXPECT_EQ(pdftools::ImageCount(pdf), expected);
}

const std::string kChinese200 = [] {
    std::string text;
    const char* phrase = "玻璃体腔内可见条索状中低回声与视网膜相连"; // 20 characters
    for (int i = 0; i < 10; ++i) {
        text += phrase;
    }
    return text;
}();

// Each value is too long for its box or otherwise awkward. The hospital's 20 characters at 26
// points need 520 points while the box is 495 wide, so only the first 12 are asked for.
const HostileCase kHostileCases[] = {
    {"LongInpatientNumber", 1,
     [](FormSnapshot& f, const fs::path&) {
         f.texts[Ids1().fields[1].value] = "1234567890123456789012345";
     },
     ShownCut("1234", {165, H - 140, 255, H - 155})},
    {"LongId", 1,
     [](FormSnapshot& f, const fs::path&) {
         f.texts[Ids1().fields[4].value] = "ID-98765432109876543210-XYZ";
     },
     ShownCut("ID-9876543", {450, H - 140, W - 40, H - 155})},
    {"TwentyCharacterChineseHospital", 1,
     [](FormSnapshot& f, const fs::path&) {
         f.texts[Ids1().hospital] = "北京市朝阳区第一人民医院眼科超声诊断中心";
     },
     ShownCut("北京市朝阳区第一人民医院", {50, H - 50, W - 50, H - 70})},
    {"TwoHundredChineseCharactersOfFindings", 1,
     [](FormSnapshot& f, const fs::path&) { f.texts[Ids1().findings.value] = kChinese200; },
     [](const std::vector<Word>& words, const std::string&) {
         // The text has no spaces, so joining the wrapped lines must give it back whole. At 15
         // points about 35 characters fit into the width of 525, which makes six lines.
         std::string shown = Joined(WordsIn(words, {40, 400, W - 30, 160}));
         EXPECT_NE(shown.find(kChinese200), std::string::npos) << shown;
     }},
    {"FrenchNameAndTabs", 1,
     [](FormSnapshot& f, const fs::path&) {
         f.texts[Ids1().fields[6].value] = "François";
         f.texts[Ids1().findings.value] = "Œdème\tpapillaire\tbilatéral";
     },
     [](const std::vector<Word>& words, const std::string&) {
         std::string all = Joined(words);
         EXPECT_NE(all.find("François"), std::string::npos);
         // The tabs were turned into spaces before drawing, so they separate words and vanish when
         // these are joined; a tab drawn as a character would still be in the text.
         EXPECT_NE(all.find("Œdèmepapillairebilatéral"), std::string::npos);
         EXPECT_EQ(all.find('\t'), std::string::npos);
     }},
    {"EmptyValueLeavesTheCaption", 1,
     [](FormSnapshot& f, const fs::path&) { f.texts[Ids1().fields[6].value].clear(); },
     [](const std::vector<Word>& words, const std::string&) {
         std::vector<Word> inName = WordsIn(words, {165, H - 175, 350, H - 190});
         ASSERT_EQ(inName.size(), 1u);
         // The caption alone must remain, in the English of the sample form, with no filler where
         // the value was.
         EXPECT_EQ(inName[0].text, "Name:");
     }},
    {"AllPathsEmpty", 5,
     [](FormSnapshot& f, const fs::path&) {
         for (auto& path : f.imagePaths) {
             path.clear();
         }
     },
     [](const std::vector<Word>&, const std::string& pdf) { PictureCount(1, pdf); }},
    {"PathOfOneSpace", 1, [](FormSnapshot& f, const fs::path&) { f.imagePaths[0] = " "; },
     [](const std::vector<Word>&, const std::string& pdf) { PictureCount(1, pdf); }},
    {"EmptyAndUndecodablePictures", 2,
     [](FormSnapshot& f, const fs::path& dir) {
         // Both streams are temporaries that close at the end of their statement, so the files are
         // complete before the export reads them. The second begins like a real JPEG, so it can be
         // recognised by its first bytes and still not be decoded.
         std::ofstream(dir / "empty.bmp");
         std::ofstream(dir / "broken.jpg") << "\xff\xd8\xff\xe0 this is not a picture";
         f.imagePaths = {(dir / "empty.bmp").string(), (dir / "broken.jpg").string()};
     },
     [](const std::vector<Word>&, const std::string& pdf) { PictureCount(1, pdf); }},
    {"MissingLogo", 8,
     [](FormSnapshot& f, const fs::path& dir) { f.strLogoPath = (dir / "none.bmp").string(); },
     [](const std::vector<Word>&, const std::string& pdf) { PictureCount(0, pdf); }},
};

class PdfHostileInput : public PdfExportTest, public ::testing::WithParamInterface<HostileCase> {};

// Starts from a sample form that is complete, so whatever `check` finds is due to the one change.
// The export must succeed in every case: bad input may cost a picture or the end of a text, but
// not the report.
TEST_P(PdfHostileInput, IsShownOrSkippedWithoutFailing) {
    const HostileCase& c = GetParam();
    FormSnapshot form = pdfsamples::SampleForm(c.kind, 1, pictures, logo);
    c.change(form, dir.path());
    PdfOutcome outcome = CPdfReport::ExportPdf(form, Out());
    ASSERT_TRUE(outcome.Ok()) << outcome.detail;
    c.check(pdftools::Words(Out()), Out());
}

INSTANTIATE_TEST_SUITE_P(Cases, PdfHostileInput, ::testing::ValuesIn(kHostileCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---------------------------------------------------------------------------
// Files: pictures are only read, the target is replaced whole or not at all.

struct Listing {
    // File name to size and time of last change; two listings are equal only if no entry was
    // added, removed, resized or written to.
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    bool operator==(const Listing&) const = default;
};

Listing List(const fs::path& dir) {
    Listing listing;
    for (const auto& entry : fs::directory_iterator(dir)) {
        // Folders get size 0, since file_size() is meant for regular files. Subfolders are listed
        // but not entered.
        listing.files[entry.path().filename().string()] = {
            entry.is_regular_file() ? entry.file_size() : 0, entry.last_write_time()};
    }
    return listing;
}

TEST_F(PdfExportTest, PicturesOfEveryFormatAreDrawnAndTheirFolderIsLeftAlone) {
    const fs::path folder = dir.path() / "case";
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (const char* name : {"a.bmp", "b.png", "c.tif", "d.tiff", "e.jpg", "f.JPG"}) {
        paths.push_back(MakePicture(folder / name));
    }
    // A .JPG that OpenCV writes is a JPEG whatever the case of its name.
    chmod(folder.c_str(), 0555);
    // Taken once the pictures exist and the folder is read-only. Root is not held back by the
    // permission, so the comparison after the exports is what shows that nothing was written.
    const Listing before = List(folder);

    // The six files are spread over two forms, four slots and then two, so each format is drawn
    // once. The expected counts are one higher because of the logo.
    FormSnapshot four = pdfsamples::SampleForm(REPORT_ALL_IMAGES, 1,
                                               {paths[0], paths[1], paths[2], paths[3]}, logo);
    ASSERT_TRUE(CPdfReport::ExportPdf(four, Out("four.pdf")).Ok());
    EXPECT_EQ(pdftools::ImageCount(Out("four.pdf")), 5);
    FormSnapshot two = pdfsamples::SampleForm(REPORT_DOUBLE_B, 1, {paths[4], paths[5]}, logo);
    ASSERT_TRUE(CPdfReport::ExportPdf(two, Out("two.pdf")).Ok());
    EXPECT_EQ(pdftools::ImageCount(Out("two.pdf")), 3);

    EXPECT_TRUE(List(folder) == before);
    // Made writable again so that the temporary folder can be removed with its contents.
    chmod(folder.c_str(), 0755);
}

TEST_F(PdfExportTest, AUtf8NameIsWrittenAsGivenAndReplacesTheOldFileWhole) {
    const std::string target = Out("报告 1.pdf");
    // Three bytes that must be gone afterwards: the file has to start with the PDF signature.
    std::ofstream(target) << "old";
    FormSnapshot form = pdfsamples::SampleForm(REPORT_IOL, 0, {}, logo);
    ASSERT_TRUE(CPdfReport::ExportPdf(form, target).Ok());
    std::ifstream in(target, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
    // No temporary file stays behind.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        // Looks for a leftover whose name has a dot before the target's name. The target itself
        // contains no such sequence and does not match.
        EXPECT_EQ(entry.path().filename().string().find(".报告"), std::string::npos);
    }
}

TEST_F(PdfExportTest, AFailedWriteReportsAndKeepsWhatWasThere) {
    FormSnapshot form = pdfsamples::SampleForm(REPORT_SINGLE_B, 1, pictures, logo);

    PdfOutcome missingFolder = CPdfReport::ExportPdf(form, Out("no such folder/report.pdf"));
    EXPECT_EQ(missingFolder.result, PdfResult::WriteFailed);
    EXPECT_NE(missingFolder.detail.find("report.pdf"), std::string::npos);

    // A folder of that name cannot be replaced by the new file.
    const fs::path occupied = dir.path() / "occupied.pdf";
    // The folder is not empty, so a rename cannot put a file in its place.
    fs::create_directories(occupied / "inside");
    const Listing before = List(dir.path());
    EXPECT_EQ(CPdfReport::ExportPdf(form, occupied.string()).result, PdfResult::WriteFailed);
    EXPECT_TRUE(fs::is_directory(occupied / "inside"));
    // Compares the number of entries only: a temporary file left by the failed export would raise
    // it by one.
    EXPECT_EQ(List(dir.path()).files.size(), before.files.size());
}

TEST_F(PdfExportTest, KindsOtherThanTheFiveWriteNothing) {
    // The gaps between the valid numbers 1, 2, 5, 7 and 8, and values outside them on both sides.
    for (int kind : {0, 3, 4, 6, 9, -1}) {
        FormSnapshot form = pdfsamples::SampleForm(REPORT_SINGLE_B, 1, pictures, logo);
        // Changed only after the sample form is built, because the samples need a valid kind.
        // Texts, pictures and logo are thus in order, and the kind alone is the reason for the
        // refusal.
        form.nKind = kind;
        EXPECT_EQ(CPdfReport::ExportPdf(form, Out()).result, PdfResult::UnknownKind) << kind;
        EXPECT_FALSE(fs::exists(Out())) << kind;
    }
}

} // namespace
