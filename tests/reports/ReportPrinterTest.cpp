/*
 * Renders form snapshots to PDF, reads the words and a raster of the page back, and compares their
 * places with the layout. Most tests change a snapshot from SnapshotOf, pass it to the fixture's
 * Pdf and search the result with FindWord or ColourBox. Layout coordinates run upwards from the
 * top of the page, so y values are negative there and are negated before they are compared with
 * the positive, downward values of words and pixels. The unit is the twip, 20 to a point. The last
 * test leaves snapshots aside and draws a bare image through CReportPrinter.
 */
#include "reports/ui/ReportPrinter.h"
#include "reports/BiometryText.h"

#include "reports/PrintedPages.h"
#include "support/TestSupport.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace printtest;
namespace fs = std::filesystem;

// Poppler's boxes and the raster's pixels are within a point of the layout.
constexpr double kTolerance = 20;

class PagePrinting : public ::testing::Test {
protected:
    // A failed render is reported as a non-fatal failure and the path is returned all the same, so
    // the caller goes on and may fail again on the missing words or pixels. A second call with the
    // same name in one test writes to the same path.
    std::string Pdf(const FormSnapshot& snapshot, const char* name = "page.pdf") {
        const std::string path = (dir.path() / name).string();
        EXPECT_TRUE(RenderPdf(snapshot, path));
        return path;
    }
    std::string Picture(const char* name, QSize size, QColor colour) {
        return WritePicture(dir.path() / name, size, colour);
    }

    // Holds the PDFs and the pictures. The pictures must stay on disk until RenderPdf has run,
    // since the snapshot carries their paths and not their pixels.
    testsupport::TempAppDir dir;
};

// A picture's expected box as the layout gives it: y upwards from the top.
struct Box {
    QColor colour;
    int left, top, right, bottom;
};

// One layout case. The expected boxes come from a function because they hang on y0, the landmark
// of the kind, which the test looks up at run time.
struct PictureCase {
    const char* name;
    int kind;
    // Per slot: the picture's size and colour; an empty size leaves the slot
    // empty.
    std::vector<std::pair<QSize, QColor>> pictures;
    // Gets y0 in layout coordinates, so a box 100 below it has its top at y0 - 100.
    std::function<std::vector<Box>(int y0)> expected;
};

class PictureBoxes : public PagePrinting, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureBoxes, LandWhereTheLayoutPutsThem) {
    const PictureCase& c = GetParam();
    FormSnapshot snapshot = SnapshotOf(c.kind);
    for (size_t i = 0; i < c.pictures.size(); ++i) {
        const auto& [size, colour] = c.pictures[i];
        // An empty path marks an empty slot. The colour given beside an empty size is then unused,
        // as no file is written for it.
        snapshot.imagePaths[i] =
            size.isEmpty() ? std::string()
                           : Picture(("slot" + std::to_string(i) + ".png").c_str(), size, colour);
    }
    const QImage page = ToRgb32(Raster(Pdf(snapshot)));
    ASSERT_FALSE(page.isNull());
    // Pictures are told apart by colour alone, so two pictures on one page need different colours,
    // or ColourBox would enclose both.
    for (const Box& box : c.expected(LandmarksOf(c.kind).y0)) {
        const QRect found = ColourBox(page, box.colour);
        ASSERT_FALSE(found.isNull()) << box.colour.name().toStdString();
        EXPECT_NEAR(found.left(), box.left, kTolerance) << box.colour.name().toStdString();
        // A raster pixel covers 10 units and found.right() is where the last pixel starts, so 10
        // is added to reach the picture's outer edge. The bottom edge below is treated the same
        // way.
        EXPECT_NEAR(found.right() + 10, box.right, kTolerance) << box.colour.name().toStdString();
        EXPECT_NEAR(found.top(), -box.top, kTolerance) << box.colour.name().toStdString();
        EXPECT_NEAR(found.bottom() + 10, -box.bottom, kTolerance)
            << box.colour.name().toStdString();
    }
}

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 200, 0);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 200, 0);

INSTANTIATE_TEST_SUITE_P(
    Kinds, PictureBoxes,
    ::testing::Values(
        // 4375 high, 4375 * 4 / 3 = 5833 wide, from x 2762.
        PictureCase{"Single4to3",
                    REPORT_SINGLE_B,
                    {{QSize(640, 480), kRed}},
                    [](int y0) {
                        return std::vector<Box>{{kRed, 2762, y0 - 100, 2762 + 5833, y0 - 4475}};
                    }},
        PictureCase{"DoubleSecondOnly",
                    REPORT_DOUBLE_B,
                    {{QSize(), kRed}, {QSize(518, 430), kGreen}},
                    [](int y0) {
                        // The second slot keeps its own column although the first is empty. It is
                        // 10850 - 5745 = 5105 wide, and 5105 * 430 / 518 gives 4237 after the
                        // fraction is dropped.
                        return std::vector<Box>{{kGreen, 5745, y0 - 100, 10850, y0 - 100 - 4237}};
                    }},
        // Row 2 starts 40 below the taller picture of row 1 (slot 1 here).
        PictureCase{"AllRowTwoBelowTallerPicture",
                    REPORT_ALL_IMAGES,
                    {{QSize(400, 400), kRed},
                     {QSize(400, 200), kGreen},
                     {QSize(400, 300), kBlue},
                     {QSize(518, 430), kYellow}},
                    [](int y0) {
                        // The square picture in slot 1 is as tall as it is wide, 5105, and the one
                        // beside it is 5105 / 2 = 2552. The taller one decides, so row 2 starts
                        // 1200 + 5105 + 40 = 6345 below y0.
                        const int row2 = y0 - 1200 - 5105 - 40;
                        return std::vector<Box>{{kRed, 600, y0 - 1200, 5705, y0 - 1200 - 5105},
                                                {kGreen, 5745, y0 - 1200, 10850, y0 - 1200 - 2552},
                                                {kBlue, 600, row2, 5705, row2 - 3828},
                                                {kYellow, 5745, row2, 10850, row2 - 4237}};
                    }},
        PictureCase{"AllEmptyFirstRow",
                    REPORT_ALL_IMAGES,
                    {{QSize(), kRed}, {QSize(), kRed}, {QSize(400, 300), kBlue}},
                    [](int y0) {
                        // A first row without pictures has no height but keeps the gap of 40,
                        // hence 1200 + 40 = 1240.
                        return std::vector<Box>{{kBlue, 600, y0 - 1240, 5705, y0 - 1240 - 3828}};
                    }},
        PictureCase{"AScanImageRow",
                    REPORT_A_TYPE,
                    {{QSize(600, 200), kRed}, {QSize(600, 300), kGreen}},
                    [](int y0) {
                        // Both pictures are 5105 wide and start at the same top. Their heights
                        // follow their own shapes: 5105 * 200 / 600 = 1701 and 5105 * 300 / 600 =
                        // 2552.
                        return std::vector<Box>{{kRed, 600, y0 - 100, 5705, y0 - 100 - 1701},
                                                {kGreen, 5745, y0 - 100, 10850, y0 - 100 - 2552}};
                    }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Pictures that cannot be drawn leave their place empty and move no text.
class UnusablePicture : public PagePrinting, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnusablePicture, LeavesTheFindingsWhereTheyBelong) {
    const std::string which = GetParam();
    std::string path;
    if (which == "blank") {
        path = " ";
    } else if (which == "missing") {
        path = (dir.path() / "gone.png").string();
    } else if (which == "empty file") {
        path = (dir.path() / "empty.bmp").string();
        // Opening for writing creates the file, and the temporary QFile closes it at the end of
        // the statement, which leaves a file of zero bytes.
        QFile(QString::fromStdString(path)).open(QIODevice::WriteOnly);
    } else {
        path = (dir.path() / "garbage.png").string();
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly);
        // A valid PNG signature followed by plain text: the file looks like a PNG by name and
        // first bytes, but no picture can be decoded from it. The QFile is closed at the end of
        // this block, before the page is rendered.
        file.write("\x89PNG\r\n\x1a\n this is not a picture");
    }
    FormSnapshot snapshot = SnapshotOf(REPORT_SINGLE_B);
    snapshot.imagePaths = {path};
    snapshot.strLogoPath = (dir.path() / "no-logo.bmp").string();
    const std::string pdf = Pdf(snapshot);

    const auto words = Words(pdf);
    const Word* caption = FindWord(words, FirstWord(snapshot.Text(1064)));
    ASSERT_NE(caption, nullptr);
    // The caption stands where it would under a picture of full height: 100 above the picture,
    // 4375 for it and 100 below it make 4575.
    EXPECT_NEAR(caption->top, -(LandmarksOf(REPORT_SINGLE_B).y0 - 4575), kTolerance);
    // Nothing but text and lines: no grey or colour block where the picture
    // would be.
    const QImage page = ToRgb32(Raster(pdf));
    EXPECT_TRUE(ColourBox(page, QColor(0, 0, 0)).isValid());
    // The copied area lies well inside the picture's place. It starts at pixel 286, about 100
    // units right of 2762, and 200 units below y0, and its 500 by 380 pixels cover 5000 by 3800
    // units of the 5833 by 4375 available.
    EXPECT_TRUE(ColourBox(page.copy(2762 / 10 + 10, -LandmarksOf(1).y0 / 10 + 20, 500, 380),
                          QColor(0, 0, 0))
                    .isNull());
}

INSTANTIATE_TEST_SUITE_P(Pictures, UnusablePicture,
                         ::testing::Values("blank", "missing", "empty file", "undecodable"),
                         [](const auto& testCase) {
                             // Test names may hold only letters, digits and underscores, so "empty
                             // file" becomes "empty_file".
                             std::string name = testCase.param;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// The header and the footer in each language: the hospital centred on the
// page, the fields in their rows, the doctor at the footer's height.
class PageTexts : public PagePrinting,
                  public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(PageTexts, SitInTheirBoxes) {
    const auto [language, kind] = GetParam();
    UseLanguage(dir, language);
    CIniFile(dir.config()).WriteString("HOSPITAL", "Name", "Klinikum");
    FormSnapshot snapshot = SnapshotOf(kind);
    // The text ids are taken from the snapshot itself, so that one test body serves all the kinds.
    const PatientBlockIds& ids = snapshot.ids;
    snapshot.texts[ids.nameValue] = "Durand";
    snapshot.texts[ids.ageValue] = "61";
    snapshot.texts[ids.doctorValue] = "Okafor";
    const auto words = Words(Pdf(snapshot));
    const Landmarks m = LandmarksOf(kind);

    const Word* hospital = FindWord(words, QStringLiteral("Klinikum"));
    ASSERT_NE(hospital, nullptr);
    EXPECT_NEAR(hospital->CentreX(), (500 + 10950) / 2.0, kTolerance);
    EXPECT_NEAR(hospital->top, 530, kTolerance);

    // "caption value": the value follows its caption on the caption's line.
    const Word* name = FindWord(words, QStringLiteral("Durand"));
    ASSERT_NE(name, nullptr);
    EXPECT_NEAR(name->top, -m.row2Top, kTolerance);
    // Only a lower bound is checked for the values, because the caption in front of them is of a
    // different width in each language.
    EXPECT_GT(name->left, 3162);
    const Word* age = FindWord(words, QStringLiteral("61"));
    ASSERT_NE(age, nullptr);
    EXPECT_GT(age->left, 8286);

    const Word* doctor = FindWord(words, QStringLiteral("Okafor"));
    ASSERT_NE(doctor, nullptr);
    // The footer stands 100 lower on the A-scan and IOL reports than on the others.
    const bool footerC = kind == REPORT_A_TYPE || kind == REPORT_IOL;
    EXPECT_NEAR(doctor->top, footerC ? 15100 : 15000, kTolerance);
    EXPECT_GT(doctor->left, kind == REPORT_ALL_IMAGES ? 5726 : 6366);
    // 13-point text: its box is the 13-point line.
    EXPECT_NEAR(doctor->Height(), TextHeight(13), kTolerance);

    const Word* caption = FindWord(words, FirstWord(snapshot.Text(ids.doctorCaption)));
    ASSERT_NE(caption, nullptr) << snapshot.Text(ids.doctorCaption);
    EXPECT_LT(caption->left, doctor->left);
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndKinds, PageTexts,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values(REPORT_SINGLE_B, REPORT_ALL_IMAGES,
                                                              REPORT_IOL)));

TEST_F(PagePrinting, FindingsLongerThanTheirBoxAreCutAtItsBottom) {
    UseLanguage(dir, 1);
    FormSnapshot snapshot = SnapshotOf(REPORT_SINGLE_B);
    std::string findings;
    for (int line = 1; line <= 40; ++line) {
        findings += "line" + std::to_string(line) + "\n";
    }
    snapshot.texts[1047] = findings;
    const auto words = Words(Pdf(snapshot));
    const Landmarks m = LandmarksOf(REPORT_SINGLE_B);
    // The findings box starts L below the caption's top and is 2900 high. The sign is turned
    // because words are measured downwards. Only the tops of the lines are compared with this
    // bottom.
    const double boxBottom = -(m.y0 - 4575 - m.L - 2900);
    const Word* first = FindWord(words, QStringLiteral("line1"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FindWord(words, QStringLiteral("line40")), nullptr);
    for (const Word& w : words) {
        if (w.text.startsWith(QStringLiteral("line"))) {
            EXPECT_LE(w.top, boxBottom) << w.text.toStdString();
        }
    }
}

TEST_F(PagePrinting, AKindWithoutABodyPrintsAnEmptyPage) {
    const std::string pdf = Pdf(SnapshotOf(3));
    EXPECT_EQ(PageCount(pdf), 1);
    EXPECT_TRUE(Words(pdf).empty());
    EXPECT_TRUE(ColourBox(ToRgb32(Raster(pdf)), QColor(0, 0, 0)).isNull());
}

// The A-scan table: 13 rows by 5 columns whatever the cells hold, each cell's
// text centred in its own box.
TEST_F(PagePrinting, AScanTableDrawsEveryCellInItsBox) {
    UseLanguage(dir, 1);
    FormSnapshot snapshot = SnapshotOf(REPORT_A_TYPE);
    AScanRecord record{};
    // Row 11 of the record is row 12 of the printed table, because row 0 holds the headings. The
    // value is printed with two decimals, as 23.46.
    record.fRows[11][4] = 23.456F;
    snapshot.tables[1433] = AScanCells(record);
    // A short table still draws 13 rows.
    snapshot.tables[1434] = TableCells(3, std::vector<std::string>(5, "x"));
    const auto words = Words(Pdf(snapshot));

    const Word* ac = FindWord(words, QStringLiteral("AC"));
    const Word* avg = FindWord(words, QStringLiteral("AVG"));
    const Word* al = FindWord(words, QStringLiteral("23.46"));
    ASSERT_TRUE(ac && avg && al);
    // Five columns share 5105, so each is 1021 wide. The centre of column i is 600 + (i + 0.5) *
    // 1021, which puts AC in column 1 at about 2131.
    const double cw = (5705 - 600) / 5;
    EXPECT_NEAR(ac->CentreX(), 600 + 1.5 * cw, kTolerance);
    EXPECT_NEAR(avg->CentreX(), 600 + 0.5 * cw, kTolerance);
    EXPECT_NEAR(al->CentreX(), 600 + 4.5 * cw, kTolerance);
    EXPECT_NEAR(al->top, avg->top, 1);
    // Row 12 is twelve rows below row 0.
    const double rowHeight = (avg->top - ac->top) / 12;
    EXPECT_GT(rowHeight, 100);

    int shortCells = 0;
    for (const Word& w : words) {
        shortCells += w.text == QStringLiteral("x") ? 1 : 0;
    }
    // Three rows of five cells. The ten rows added to reach 13 stay empty.
    EXPECT_EQ(shortCells, 15);
}

// The IOL table: formula names over two columns, the middle power row bold
// and as tall as the caller asks: 320 twips on the IOL report, 260 and 270 on
// the A-scan report.
TEST_F(PagePrinting, IolTableBoldRowFollowsTheCallersHeight) {
    IolRecord record{};
    record.nFormula1 = 4;
    for (auto& row : record.fRows) {
        for (float& v : row) {
            v = 21.5F;
        }
    }
    // The middle one of the nine power rows. Its value differs from all the others, so that
    // "88.00" finds the bold cell and no other.
    record.fRows[4][0] = 88.0F;
    TableCells cells = IolCells(record);

    auto boldHeight = [&](int kind, int table) {
        FormSnapshot snapshot = SnapshotOf(kind);
        snapshot.tables[table] = cells;
        const auto words = Words(Pdf(snapshot, kind == REPORT_IOL ? "iol.pdf" : "a.pdf"));
        const Word* bold = FindWord(words, QStringLiteral("88.00"));
        const Word* formula = FindWord(words, QStringLiteral("HOFFER-Q"));
        EXPECT_TRUE(bold && formula);
        if (!bold || !formula) {
            // A fatal assertion cannot be used in a lambda that returns a value, so a missing word
            // gives 0, which also fails the height checks below.
            return 0.0;
        }
        return bold->Height();
    };
    // Table ids depend on the kind: 1434 is an IOL table here, while on the A-scan report it is an
    // A-scan table and the IOL tables are 1435 and 1436.
    const double iolReport = boldHeight(REPORT_IOL, 1434);
    const double aRight = boldHeight(REPORT_A_TYPE, 1435);
    const double aLeft = boldHeight(REPORT_A_TYPE, 1436);
    EXPECT_NEAR(iolReport, 320, kTolerance);
    EXPECT_NEAR(aRight, 260, kTolerance);
    EXPECT_NEAR(aLeft, 270, kTolerance);
    EXPECT_GT(iolReport, aLeft);
}

TEST_F(PagePrinting, IolTableFormulaSpansTwoColumns) {
    FormSnapshot snapshot = SnapshotOf(REPORT_IOL);
    snapshot.tables[1434] = EmptyIolCells();
    const auto words = Words(Pdf(snapshot));
    const Word* formula = FindWord(words, QStringLiteral("SRK-II"));
    ASSERT_NE(formula, nullptr);
    const double cw = (10350 - 1100) / 4;
    // Four columns of 2312 each. A text over two of them is centred on the line between them, at
    // 3412; within the first column alone it would be at 2256.
    EXPECT_NEAR(formula->CentreX(), 1100 + cw, kTolerance);
}

TEST_F(PagePrinting, PrintImageFillsThePageWidthKeepingItsShape) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(kBlue);
    const std::string pdf = (dir.path() / "image.pdf").string();
    {
        // The painter and then the printer must be gone before the PDF is read, since the file is
        // finished only when they end.
        QPrinter printer(QPrinter::HighResolution);
        PreparePdf(printer, pdf);
        QPainter painter(&printer);
        ASSERT_TRUE(CReportPrinter::DrawPrintImage(painter, image));
        // A null image is refused with false and leaves the picture drawn before it as it was.
        EXPECT_FALSE(CReportPrinter::DrawPrintImage(painter, QImage()));
    }
    const QRect found = ColourBox(ToRgb32(Raster(pdf)), kBlue);
    EXPECT_NEAR(found.left(), 1700, kTolerance);
    EXPECT_NEAR(found.right() + 10, 9750, kTolerance);
    EXPECT_NEAR(found.top(), 500, kTolerance);
    // 300 / 400 * 8050 + 500
    EXPECT_NEAR(found.bottom() + 10, 6537, kTolerance);
}

} // namespace
