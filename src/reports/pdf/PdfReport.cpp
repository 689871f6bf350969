/*
 * Lays out one of five report kinds as a PDF page from a snapshot of the form. ExportPdf picks the
 * table row of control numbers for the kind, and CPageBuilder reads texts, grids and picture paths
 * through it and places them at fixed positions. Build runs in a set order: fonts, logo, text,
 * pictures, lines, then saving. The drawing code does not check for errors on the way, because the
 * document remembers its first failure and Save returns it. Text cells and grid lines are computed
 * separately from the same origins and steps, so a change to one needs the same change to the
 * other.
 */
#include "reports/pdf/PdfReport.h"

#include "reports/ReportKind.h"

#include <array>
#include <optional>

namespace {

// y grows upwards from the bottom edge, so H - 140 lies 140 points below the top of the page,
// while a plain 100 is measured from the bottom.
constexpr double W = CPdfDocument::kWidth;
constexpr double H = CPdfDocument::kHeight;

constexpr double kFieldFont = 15;
// Taken off the right side of each field: one that ends at 160 wraps at 156.
constexpr double kFieldGap = 4;
constexpr double kTableLineWidth = 0.7;

// A field box: caption control and value control.
struct Field {
    int caption, value;
};

// The controls each page builder reads, by box.
struct PageIds {
    int kind;
    int hospital, title;
    Field caseNumber, inpatient, ward, bed, id;
    Field eye, name, sex, age;
    int note;
    Field doctor, examTime;
    std::optional<Field> findings, diagnosis;
};

// One row per kind, filled by position, so the values must follow the member order of PageIds.
// Swapping two pairs would still compile and print the wrong control's text.
constexpr std::array<PageIds, 5> kPages = {{
    {REPORT_SINGLE_B,
     1033,
     1034,
     {1052, 1035},
     {1058, 1041},
     {1059, 1042},
     {1060, 1043},
     {1068, 1049},
     {1051, 1017},
     {1053, 1036},
     {1054, 1037},
     {1055, 1038},
     1346,
     {1066, 1018},
     {1067, 1019},
     Field{1064, 1047},
     Field{1065, 1048}},
    {REPORT_DOUBLE_B,
     1070,
     1071,
     {1074, 1075},
     {1086, 1087},
     {1088, 1089},
     {1090, 1091},
     {1461, 1460},
     {1072, 1073},
     {1076, 1077},
     {1078, 1079},
     {1080, 1081},
     1347,
     {1103, 1104},
     {1105, 1106},
     Field{1099, 1100},
     Field{1101, 1102}},
    {REPORT_ALL_IMAGES,
     1262,
     1263,
     {1264, 1265},
     {1266, 1267},
     {1268, 1269},
     {1270, 1271},
     {1466, 1467},
     {1272, 1273},
     {1274, 1275},
     {1276, 1277},
     {1278, 1279},
     1437,
     {1284, 1285},
     {1286, 1287},
     std::nullopt,
     std::nullopt},
    {REPORT_A_TYPE,
     1351,
     1355,
     {1359, 1361},
     {1363, 1365},
     {1367, 1369},
     {1371, 1373},
     {1462, 1463},
     {1360, 1362},
     {1364, 1366},
     {1368, 1370},
     {1372, 1374},
     1377,
     {1378, 1431},
     {1379, 1381},
     std::nullopt,
     std::nullopt},
    {REPORT_IOL,
     1397,
     1403,
     {1405, 1407},
     {1409, 1411},
     {1413, 1415},
     {1417, 1419},
     {1464, 1465},
     {1406, 1408},
     {1410, 1412},
     {1414, 1416},
     {1418, 1420},
     1426,
     {1427, 1430},
     {1428, 1429},
     std::nullopt,
     std::nullopt},
}};

// Returns null for a kind without a row. The pointer refers to static data, so the builder may
// keep a reference to it.
const PageIds* PageOf(int kind) {
    for (const PageIds& page : kPages) {
        if (page.kind == kind) {
            return &page;
        }
    }
    return nullptr;
}

// Builds one page and is then done with. It holds references to the form and the ids, so both must
// outlive it, and it owns the document.
class CPageBuilder {
public:
    CPageBuilder(const FormSnapshot& form, const PageIds& ids) : m_form(form), m_ids(ids) {}

    PdfOutcome Build(const std::string& path) {
        // Goes through the texts and cells of the form before anything is drawn, because a font
        // loaded halfway would change the line metrics between boxes.
        for (const auto& [id, text] : m_form.texts) {
            m_doc.UseFontsFor(text);
        }
        for (const auto& [id, cells] : m_form.tables) {
            for (const auto& row : cells) {
                for (const std::string& cell : row) {
                    m_doc.UseFontsFor(cell);
                }
            }
        }
        // Drawn before BeginText, since a picture may not go inside a text block. The result tells
        // Header whether to leave space for the logo. The corner is cut to whole points: H - 90 =
        // 751.89 becomes 751.
        const bool logo = m_doc.Picture(m_form.strLogoPath, 50, static_cast<int>(H - 90), 70, 70);
        m_doc.BeginText();
        Header(logo);
        if (m_ids.findings) {
            TextSections();
        }
        Footer();
        if (m_ids.kind == REPORT_A_TYPE) {
            AScanTexts();
        } else if (m_ids.kind == REPORT_IOL) {
            IolTexts();
        }
        m_doc.EndText();
        Pictures();
        Rules();
        return m_doc.Save(path);
    }

private:
    std::string FieldText(Field field) const {
        return m_form.Text(field.caption) + " " + m_form.Text(field.value);
    }

    // A missing grid, row or column gives an empty text, so a table shorter than the printed grid
    // leaves blank cells. Row and column must not be negative.
    std::string Cell(int grid, int row, int column) const {
        auto table = m_form.tables.find(grid);
        if (table == m_form.tables.end() || row >= static_cast<int>(table->second.size()) ||
            column >= static_cast<int>(table->second[row].size())) {
            return {};
        }
        return table->second[row][column];
    }

    // A slot without a path gives an empty string, which Picture skips, leaving the slot blank.
    std::string PicturePath(size_t slot) const {
        return slot < m_form.imagePaths.size() ? m_form.imagePaths[slot] : std::string();
    }

    void Box(double left, double top, double right, double bottom, const std::string& text,
             PdfAlign align = PdfAlign::Left) {
        m_doc.TextBox(left, top, right, bottom, text, align);
    }

    // A patient field that may take its row's free height down to `room`;
    // an identifier is never cut.
    void FieldBox(double left, double top, double right, Field field, double room,
                  bool identifier) {
        // A field keeps a gap before the next one begins.
        m_doc.TextBox(left, top, right - kFieldGap, top - 15, FieldText(field), PdfAlign::Left,
                      identifier ? FitMode::NeverCut : FitMode::Wrap, room);
    }

    // The hospital name is centred on the page in the width the logo leaves
    // free on both sides.
    void Header(bool logo) {
        // The logo covers x from 50 to 120, so 130 clears it by 10; using the same margin on the
        // right keeps the name centred on the page.
        const double side = logo ? 130 : 50;
        m_doc.SetFontSize(26);
        Box(side, H - 50, W - side, H - 70, m_form.Text(m_ids.hospital), PdfAlign::Center);
        m_doc.SetFontSize(20);
        Box(50, H - 90, W - 50, H - 100, m_form.Text(m_ids.title), PdfAlign::Center);
        m_doc.SetFontSize(kFieldFont);
        // Row 1 may run down to just above row 2, row 2 to just above the
        // dashed line.
        const double row1Room = H - 172;
        const double row2Room = H - 198;
        FieldBox(40, H - 140, 160, m_ids.caseNumber, row1Room, true);
        FieldBox(165, H - 140, 255, m_ids.inpatient, row1Room, true);
        FieldBox(260, H - 140, 350, m_ids.ward, row1Room, false);
        FieldBox(355, H - 140, 445, m_ids.bed, row1Room, false);
        FieldBox(450, H - 140, W - 40, m_ids.id, row1Room, true);
        FieldBox(40, H - 175, 160, m_ids.eye, row2Room, false);
        FieldBox(165, H - 175, 350, m_ids.name, row2Room, true);
        FieldBox(355, H - 175, 459, m_ids.sex, row2Room, false);
        FieldBox(460, H - 175, W - 40, m_ids.age, row2Room, false);
    }

    // Findings and diagnosis: the caption on its own line, the value
    // indented below it.
    void TextSections() {
        auto section = [this](Field field) {
            return m_form.Text(field.caption) + "\r\n\t" + m_form.Text(field.value);
        };
        // This leading stays in force for the footer that follows. Kinds without these sections
        // never set it and keep the font size as leading.
        m_doc.SetTextLeading(20);
        m_doc.SetFontSize(kFieldFont);
        Box(40, 400, W - 30, 160, section(*m_ids.findings));
        Box(40, 150, W - 30, 105, section(*m_ids.diagnosis));
    }

    void Footer() {
        m_doc.SetFontSize(kFieldFont);
        Box(40, 70, 300, 20, m_form.Text(m_ids.note));
        // The bottom edge, 110, is above the top edge, 80, which makes this a box for a single
        // line starting at 80. The next box works the same way.
        Box(310, 80, W - 40, 110, FieldText(m_ids.doctor));
        Box(310, 50, W - 40, 80, FieldText(m_ids.examTime));
    }

    // Fills two pairs of tables side by side, the right one 260 points from the left. Positions
    // must match the lines drawn by AScanGrid.
    void AScanTexts() {
        constexpr double kShift = 260;
        m_doc.SetFontSize(10);
        for (int r = 0; r < 13; ++r) {
            for (int c = 0; c < 5; ++c) {
                // Rows are 15 high and the text starts 2 points under the line: row 0 runs from H
                // - 309 to H - 322. Columns are 51 wide, so column 4 ends at 295, or at 555 on the
                // right.
                double top = H - 307 - 15 * r - 2;
                double bottom = H - 307 - 15 * (r + 1);
                for (auto [grid, shift] : {std::pair{1433, 0.0}, std::pair{1434, kShift}}) {
                    Box(40 + 51 * c + shift, top, 91 + 51 * c + shift, bottom, Cell(grid, r, c),
                        PdfAlign::Center);
                }
            }
        }
        const double tableTop = H - 535;
        for (int r = 0; r < 12; ++r) {
            for (int c = 0; c < 4; ++c) {
                // In the first two rows a cell spans two columns, so the odd columns have no box
                // of their own. Column 0 then reaches from 40 to 168 instead of 104.
                if (r < 2 && c % 2 == 1) {
                    continue;
                }
                double right = (r < 2 ? 168 : 104) + 64 * c;
                // Row 7 is printed larger, at 13 instead of 10, and starts one point higher, which
                // gives it 14 points of height instead of 13.
                double top = tableTop - 16 * r - (r == 7 ? 2 : 3);
                double bottom = tableTop - 16 * (r + 1);
                m_doc.SetFontSize(r == 7 ? 13 : 10);
                for (auto [grid, shift] : {std::pair{1435, 0.0}, std::pair{1436, kShift}}) {
                    Box(40 + 64 * c + shift, top, right + shift, bottom, Cell(grid, r, c),
                        PdfAlign::Center);
                }
            }
        }
        m_doc.SetFontSize(10);
        Box(40, H - 290, 160, H - 305, m_form.Text(1226));
        Box(300, H - 290, 400, H - 305, m_form.Text(1382));
        Box(120, H - 290, 290, H - 305, m_form.Text(1386), PdfAlign::Right);
        Box(360, H - 290, 550, H - 305, m_form.Text(1383), PdfAlign::Right);
        // From here on the bottom edge, H - 305, is above the top edge, H - 518, so each of these
        // boxes holds one line starting at H - 518.
        Box(40, H - 518, 85, H - 305, m_form.Text(1227));
        Box(300, H - 518, 340, H - 305, m_form.Text(1384));
        // Each IOL summary ends where the next heading, or the page's
        // margin, begins.
        Box(87, H - 518, 295, H - 305, m_form.Text(1380));
        Box(342, H - 518, 555, H - 305, m_form.Text(1385));
    }

    void IolTexts() {
        m_doc.SetFontSize(15);
        // This heading and the next have their bottom edge above the top, so each is a single line
        // starting at its first height.
        Box(40, H - 210, 150, H - 195, m_form.Text(1421));
        Box(40, H - 480, 150, H - 465, m_form.Text(1424));
        // The tops must equal those that Rules passes to IolGrid. Twelve rows of 18 make 216
        // points, so the first table ends at H - 466, above the second heading.
        for (auto [grid, top] : {std::pair{1434, H - 250}, std::pair{1436, H - 515}}) {
            for (int r = 0; r < 12; ++r) {
                for (int c = 0; c < 4; ++c) {
                    if (r < 2 && c % 2 == 1) {
                        continue;
                    }
                    // Columns are 130 wide, and a merged cell in the first two rows is 260: column
                    // 0 ends at 170 or 300, column 2 at 430 or 560.
                    double right = (r < 2 ? 300 : 170) + 130 * c;
                    double boxTop = top - 18 * r - (r == 7 ? 1 : 3);
                    m_doc.SetFontSize(r == 7 ? 15 : 12);
                    Box(40 + 130 * c, boxTop, right, top - 18 * (r + 1), Cell(grid, r, c),
                        PdfAlign::Center);
                }
            }
        }
        m_doc.SetFontSize(12);
        Box(40, H - 225, W - 30, H - 210, m_form.Text(1422), PdfAlign::Center);
        Box(40, H - 495, W - 30, H - 480, m_form.Text(1425), PdfAlign::Center);
    }

    void Pictures() {
        constexpr int kSlotW = 240;
        constexpr int kSlotH = 192;
        // Bottom edge of the slots, 420 after truncation. With a height of 192 they reach 612, and
        // the findings text starts below them at 400.
        const int middle = static_cast<int>(H * 0.5);
        switch (m_ids.kind) {
        case REPORT_SINGLE_B:
            m_doc.Picture(PicturePath(0), 160, middle, kSlotW, kSlotH);
            break;
        case REPORT_DOUBLE_B:
            m_doc.Picture(PicturePath(0), 40, middle, kSlotW, kSlotH);
            m_doc.Picture(PicturePath(1), 320, middle, kSlotW, kSlotH);
            break;
        case REPORT_ALL_IMAGES: {
            // The two rows start at 405 and 185. The lower one ends at 185 + 192 = 377, leaving 28
            // points between them.
            const int upper = static_cast<int>(H * 0.5 - 15);
            const int lower = static_cast<int>(H * 0.5 - 235);
            m_doc.Picture(PicturePath(0), 40, upper, kSlotW, kSlotH);
            m_doc.Picture(PicturePath(1), 320, upper, kSlotW, kSlotH);
            m_doc.Picture(PicturePath(2), 40, lower, kSlotW, kSlotH);
            m_doc.Picture(PicturePath(3), 320, lower, kSlotW, kSlotH);
            break;
        }
        case REPORT_A_TYPE: {
            // 565 after truncation; with a height of 72 the pictures end at 637, between the
            // dashed lines at H - 282 and H - 200.
            const int top = static_cast<int>(H * 0.5 + 145);
            m_doc.Picture(PicturePath(0), 40, top, 255, 72);
            m_doc.Picture(PicturePath(1), 300, top, 255, 72);
            break;
        }
        default:
            break;
        }
    }

    // Runs after EndText, because paths cannot be drawn inside a text block. Solid lines come
    // first: the dash pattern is never switched back, so a grid drawn after it would be dashed
    // too.
    void Rules() {
        m_doc.SetLineWidth(2);
        m_doc.Line(30, H - 125, W - 30, H - 125);
        m_doc.Line(30, 100, W - 30, 100);
        // A stroke takes the width set last, so the rules are stroked before
        // the thinner grid lines are drawn.
        m_doc.Stroke();
        if (m_ids.kind == REPORT_A_TYPE) {
            AScanGrid();
        } else if (m_ids.kind == REPORT_IOL) {
            IolGrid(H - 250);
            IolGrid(H - 515);
        }
        m_doc.SetLineWidth(1);
        m_doc.SetDash(3, 1);
        switch (m_ids.kind) {
        case REPORT_A_TYPE:
            DashedLines({H - 200, H - 282, H - 510});
            break;
        case REPORT_IOL:
            DashedLines({H - 200, H - 473});
            break;
        default:
            DashedLines({H - 200});
            break;
        }
    }

    // Draws with the width and dash the caller has set, and paints the lines with one stroke.
    void DashedLines(std::initializer_list<double> heights) {
        for (double y : heights) {
            m_doc.Line(30, y, W - 30, y);
        }
        m_doc.Stroke();
    }

    // Lines for the tables that AScanTexts fills. The upper pair is 13 rows of 15, 195 high, with
    // five columns of 51. The lower pair is 12 rows of 16, 192 high, with four columns of 64.
    void AScanGrid() {
        m_doc.SetLineWidth(kTableLineWidth);
        const double upper = H - 307;
        for (int k = 0; k <= 13; ++k) {
            m_doc.Line(40, upper - 15 * k, 295, upper - 15 * k);
            m_doc.Line(300, upper - 15 * k, 555, upper - 15 * k);
        }
        for (int m = 0; m <= 5; ++m) {
            m_doc.Line(300 + 51 * m - 260, upper, 300 + 51 * m - 260, upper - 195);
            m_doc.Line(300 + 51 * m, upper, 300 + 51 * m, upper - 195);
        }
        const double lower = H - 535;
        // Only the first three rows are ruled off; the other nine share one open block from 48 to
        // 192 points below the top.
        for (double y : {lower, lower - 16, lower - 32, lower - 48, lower - 192}) {
            m_doc.Line(40, y, 295, y);
            m_doc.Line(300, y, 555, y);
        }
        for (int m = 0; m <= 4; ++m) {
            // The two header rows span two columns each.
            double start = (m == 1 || m == 3) ? lower - 32 : lower;
            m_doc.Line(300 + 64 * m - 260, start, 300 + 64 * m - 260, lower - 192);
            m_doc.Line(300 + 64 * m, start, 300 + 64 * m, lower - 192);
        }
        m_doc.Stroke();
    }

    // Frame of one table filled by IolTexts: 12 rows of 18 and four columns of 130, from 40 to
    // 560. As in the lower A-scan tables, only the first three rows are ruled off.
    void IolGrid(double top) {
        m_doc.SetLineWidth(kTableLineWidth);
        for (double y : {top, top - 18, top - 36, top - 54, top - 216}) {
            m_doc.Line(40, y, 560, y);
        }
        for (int m = 0; m <= 4; ++m) {
            double start = (m == 1 || m == 3) ? top - 36 : top;
            m_doc.Line(40 + 130 * m, start, 40 + 130 * m, top - 216);
        }
        m_doc.Stroke();
    }

    const FormSnapshot& m_form;
    const PageIds& m_ids;
    CPdfDocument m_doc;
};

} // namespace

// An unknown kind is refused before a document is created, so no file is touched. Otherwise the
// result is what Save returns, including a failure from an earlier step.
PdfOutcome CPdfReport::ExportPdf(const FormSnapshot& form, const std::string& path) {
    const PageIds* ids = PageOf(form.nKind);
    if (!ids) {
        return {PdfResult::UnknownKind, {}};
    }
    return CPageBuilder(form, *ids).Build(path);
}
