/*
 * Lays out a form snapshot as a document by driving CWordOffice from top to bottom.
 * BuildWordReport picks the PatientIds row of the snapshot's kind, and a CReportWriter built on it
 * writes the header, the body of that kind and the footer. Texts, pictures and grids come from the
 * snapshot by control id or slot number. Output is added at the end of the document, so the order
 * of calls is the order on the page. Font, bold and alignment are kept in CWordOffice and carry
 * over from one step to the next.
 */
#include "reports/word/WordReport.h"

#include "reports/BiometryText.h"
#include "reports/ReportKind.h"

#include <array>
#include <utility>

namespace {

using Field = std::pair<int, int>; // caption id, value id

// Control ids of a form's header, patient block and footer.
struct PatientIds {
    int kind;
    int hospital, title;
    std::array<Field, 5> row1; // case number, 住院号, 病区号, 床位号, ID
    std::array<Field, 4> row2; // eye, name, sex, age
    Field doctor, examTime;
    int disclaimer;
    Field findings, diagnosis; // {0, 0} for the kinds without them
};

// One row per kind, found by its kind member, so the order of the rows does not matter. Within a
// Field the caption id comes first: {1052, 1035} prints the text of 1052, a space, then the text
// of 1035.
constexpr PatientIds kForms[] = {
    {REPORT_SINGLE_B,
     1033,
     1034,
     {{{1052, 1035}, {1058, 1041}, {1059, 1042}, {1060, 1043}, {1068, 1049}}},
     {{{1051, 1017}, {1053, 1036}, {1054, 1037}, {1055, 1038}}},
     {1066, 1018},
     {1067, 1019},
     1346,
     {1064, 1047},
     {1065, 1048}},
    {REPORT_DOUBLE_B,
     1070,
     1071,
     {{{1074, 1075}, {1086, 1087}, {1088, 1089}, {1090, 1091}, {1461, 1460}}},
     {{{1072, 1073}, {1076, 1077}, {1078, 1079}, {1080, 1081}}},
     {1103, 1104},
     {1105, 1106},
     1347,
     {1099, 1100},
     {1101, 1102}},
    {REPORT_ALL_IMAGES,
     1262,
     1263,
     {{{1264, 1265}, {1266, 1267}, {1268, 1269}, {1270, 1271}, {1466, 1467}}},
     {{{1272, 1273}, {1274, 1275}, {1276, 1277}, {1278, 1279}}},
     {1284, 1285},
     {1286, 1287},
     1437,
     {0, 0},
     {0, 0}},
    {REPORT_A_TYPE,
     1351,
     1355,
     {{{1359, 1361}, {1363, 1365}, {1367, 1369}, {1371, 1373}, {1462, 1463}}},
     {{{1360, 1362}, {1364, 1366}, {1368, 1370}, {1372, 1374}}},
     {1378, 1431},
     {1379, 1381},
     1377,
     {0, 0},
     {0, 0}},
    {REPORT_IOL,
     1397,
     1403,
     {{{1405, 1407}, {1409, 1411}, {1413, 1415}, {1417, 1419}, {1464, 1465}}},
     {{{1406, 1408}, {1410, 1412}, {1414, 1416}, {1418, 1420}}},
     {1427, 1430},
     {1428, 1429},
     1426,
     {0, 0},
     {0, 0}},
};

// Per eye, right (OD) first as on the forms: caption, eye-type label,
// A-scan table, heading, summary label and IOL table of the A-type form.
struct AEyeIds {
    int caption, eyeType, ascan, heading, summary, iol;
};
// The index is also used to work out table columns in ATypeTables: entry 0 fills the left half of
// the page, entry 1 the right half.
constexpr AEyeIds kAEyes[] = {{1226, 1386, 1433, 1227, 1380, 1435},
                              {1382, 1383, 1434, 1384, 1385, 1436}};

// Per eye, right first: heading, summary label and IOL table of the IOL form.
struct IolEyeIds {
    int heading, summary, iol;
};
// Control ids have a meaning only within one kind: 1434 is an IOL grid here but the second eye's
// A-scan table in kAEyes.
constexpr IolEyeIds kIolEyes[] = {{1421, 1422, 1434}, {1424, 1425, 1436}};

// Bounds in points that a picture is fitted into, not its final size. A4 is about 595 points wide,
// so side margins of 50 leave about 495: two pictures of 240, or two of 242.55, fit on one line
// with a space between them.
constexpr float kImageWidth = 240;
constexpr float kImageHeight = 192;
constexpr float kAScanImageWidth = 242.55F;
constexpr float kAScanImageHeight = 70.67F;
constexpr float kBiometryMargin = 28.3F;
const char* const kLatinFont = "Times New Roman";

class CReportWriter {
public:
    // Keeps references only, so the document, the snapshot and the ids must outlive the writer.
    // BuildWordReport uses it as a temporary within one statement.
    CReportWriter(CWordOffice& word, const FormSnapshot& snapshot, const PatientIds& ids)
        : w(word), s(snapshot), m_ids(ids) {}

    std::string Label(const Field& field) const {
        return s.Text(field.first) + " " + s.Text(field.second);
    }

    // A slot beyond the list gives an empty path, which CWordOffice turns down as blank, so a
    // missing picture is left out without an error.
    std::string Image(size_t n) const {
        return n < s.imagePaths.size() ? s.imagePaths[n] : std::string();
    }

    // Logo, hospital name, title, the patient table, leaving the table.
    void Header() {
        w.SetSideMargins(50);
        // With a logo, the hospital name is centred between the logo's
        // column and an empty one as wide, so that it stays centred over
        // the title and never meets the logo.
        w.SetFontSize(26);
        w.SetFontName("黑体");
        const int banner = w.AddTable(1, 3, CWordOffice::kBorderNone);
        // Of about 495 points the shares give roughly 62, 371 and 62, so the 40-point logo fits
        // its column.
        w.SetColumnShares(banner, {1, 6, 1});
        // The logo is placed before centring is switched on because a cell picture takes the
        // alignment current at the call. The result also decides the layout: a missing or
        // unreadable logo takes the other branch.
        if (w.SetCellPicture(banner, 1, 1, s.strLogoPath, CWordOffice::kPictureFitted, 40, 40)) {
            w.SetAlignment(CWordOffice::kAlignCenter);
            w.SetCellText(banner, 1, 2, s.Text(m_ids.hospital));
        } else {
            // Without a logo the three cells become one, so the name is centred over the full
            // width. It is written after SetAlignment because SetCellText uses the current
            // alignment.
            w.MergeCells(banner, 1, 1, 1, 3, "");
            w.SetAlignment(CWordOffice::kAlignCenter);
            w.SetCellText(banner, 1, 1, s.Text(m_ids.hospital));
        }
        w.SetAlignment(CWordOffice::kAlignCenter);
        w.SetFontSize(16);
        w.SetFontName("黑体");
        w.TypeText(s.Text(m_ids.title));
        w.InsertLine();
        w.SetFontSize(12);
        w.SetFontName("宋体");
        w.SetAlignment(CWordOffice::kAlignLeft);
        // The second row has only four fields, so its fifth cell stays empty.
        const int table = w.AddTable(2, 5, CWordOffice::kBorderNone);
        for (int c = 0; c < 5; ++c) {
            w.SetCellText(table, 1, c + 1, Label(m_ids.row1[static_cast<size_t>(c)]));
        }
        for (int c = 0; c < 4; ++c) {
            w.SetCellText(table, 2, c + 1, Label(m_ids.row2[static_cast<size_t>(c)]));
        }
        w.MoveDown(20, CWordOffice::kUnitLine);
    }

    // Rule, centred pictures of the given slots.
    void Pictures(std::initializer_list<size_t> slots, float width, float height) {
        w.InsertLine();
        w.SetAlignment(CWordOffice::kAlignCenter);
        // Counts the pictures still to come, so that a space separates neighbours but does not
        // follow the last: with two readable pictures it drops to 1 after the first, which types a
        // space, and to 0 after the second.
        size_t left = slots.size();
        for (size_t slot : slots) {
            if (w.InsertPicture(Image(slot), CWordOffice::kPictureFitted, width, height) &&
                --left > 0) {
                w.TypeText(" ");
            }
        }
    }

    void Findings() {
        // Leaves the paragraph that holds the pictures. Pictures() also left centring on, hence
        // the return to left alignment before the table.
        w.TypeParagraphs("", 1);
        w.InsertLine();
        w.SetAlignment(CWordOffice::kAlignLeft);
        const int table = w.AddTable(4, 1, CWordOffice::kBorderNone);
        w.SetCellText(table, 1, 1, s.Text(m_ids.findings.first));
        // The tab indents only the first paragraph of the text, and the two line feeds add two
        // empty paragraphs as space below it.
        w.SetCellText(table, 2, 1, "\t" + s.Text(m_ids.findings.second) + "\n\n");
        w.SetCellText(table, 3, 1, s.Text(m_ids.diagnosis.first));
        w.SetCellText(table, 4, 1, "\t" + s.Text(m_ids.diagnosis.second) + "\n\n");
    }

    // The disclaimer beside the doctor and the examination time.
    void Footer() {
        // Only size and alignment are set here. The typeface carries over from the body: the one
        // Header() set last, or kLatinFont after ATypeTables() or IolTables().
        w.MoveDown(50, CWordOffice::kUnitParagraph);
        w.InsertLine();
        w.SetFontSize(10.5F);
        w.SetAlignment(CWordOffice::kAlignLeft);
        const int table = w.AddTable(2, 3, CWordOffice::kBorderNone);
        // Joins the left two columns over both rows for the disclaimer. Cells keep the numbers of
        // the original grid, so the right column is still column 3 afterwards.
        w.MergeCells(table, 1, 1, 2, 2, "");
        w.SetCellText(table, 1, 1, s.Text(m_ids.disclaimer));
        w.SetCellText(table, 1, 3, Label(m_ids.doctor));
        w.SetCellText(table, 2, 3, Label(m_ids.examTime));
    }

    // Counts rows and columns from 0, firstRow included, and adds 1 for CWordOffice. Copying stops
    // at the shorter of grid and data, so short data leaves the remaining cells empty.
    void CopyCells(int table, const TableCells& cells, int rows, int columns, int firstRow) {
        for (int r = firstRow; r < rows && r < static_cast<int>(cells.size()); ++r) {
            const auto& row = cells[static_cast<size_t>(r)];
            for (int c = 0; c < columns && c < static_cast<int>(row.size()); ++c) {
                w.SetCellText(table, r + 1, c + 1, row[static_cast<size_t>(c)]);
            }
        }
    }

    // An id without a table yields a shared empty grid, so callers can use the reference without a
    // check.
    const TableCells& Cells(int id) const {
        static const TableCells kNone;
        auto it = s.tables.find(id);
        return it == s.tables.end() ? kNone : it->second;
    }

    // An IOL grid: the two formula header rows merged over their column
    // pairs, the middle power row in bold.
    void FillIol(int table, const TableCells& cells) {
        // Rows may be missing or shorter than the grid; such cells read as empty text.
        auto cell = [&](size_t r, size_t c) {
            return r < cells.size() && c < cells[r].size() ? cells[r][c] : std::string();
        };
        // The text of a merged pair comes from its left column: row 1 takes cell(0, 0) for columns
        // 1 and 2 and cell(0, 2) for columns 3 and 4.
        for (int r = 1; r <= 2; ++r) {
            w.MergeCells(table, r, 1, r, 2, cell(static_cast<size_t>(r - 1), 0));
            w.MergeCells(table, r, 3, r, 4, cell(static_cast<size_t>(r - 1), 2));
        }
        for (int r = 2; r < kIolRows; ++r) {
            // Bold applies to text set after it, so it is switched before the row's cells are
            // filled and turned off again after the loop, or it could reach later text.
            w.SetBold(r == kIolBoldRow);
            for (int c = 0; c < kIolColumns; ++c) {
                w.SetCellText(table, r + 1, c + 1,
                              cell(static_cast<size_t>(r), static_cast<size_t>(c)));
            }
        }
        w.SetBold(false);
    }

    // Kind 7: the two eyes' tables side by side, so the page holds them all.
    void ATypeTables() {
        w.SetFontName(kLatinFont);
        w.SetFontSize(11);
        const int eyeTypes = w.AddTable(2, 4, CWordOffice::kBorderNone);
        for (int eye = 0; eye < 2; ++eye) {
            const AEyeIds& ids = kAEyes[eye];
            // Eye 0 gets columns 1 and 2, eye 1 columns 3 and 4. The merged cells of the second
            // row are left without text.
            w.SetCellText(eyeTypes, 1, 2 * eye + 1, s.Text(ids.caption));
            w.SetCellText(eyeTypes, 1, 2 * eye + 2, std::string(5, ' ') + s.Text(ids.eyeType));
            w.MergeCells(eyeTypes, 2, 2 * eye + 1, 2, 2 * eye + 2, "");
        }

        // A borderless one-row table holds one bordered table per eye in its cells, which is what
        // puts them side by side. The IOL grids below use the same arrangement.
        const int ascans = w.AddTable(1, 2, CWordOffice::kBorderNone);
        for (int eye = 0; eye < 2; ++eye) {
            const int table = w.AddTableInCell(ascans, 1, eye + 1, kAScanRows, kAScanColumns,
                                               CWordOffice::kBorderSingle);
            CopyCells(table, Cells(kAEyes[eye].ascan), kAScanRows, kAScanColumns, 0);
        }

        const int headings = w.AddTable(2, 8, CWordOffice::kBorderNone);
        for (int eye = 0; eye < 2; ++eye) {
            // Eye 0 spans columns 1 to 4 and eye 1 columns 5 to 8, so both headings line up with
            // the halves above.
            w.MergeCells(headings, 1, 4 * eye + 1, 1, 4 * eye + 4, s.Text(kAEyes[eye].heading));
            w.MergeCells(headings, 2, 4 * eye + 1, 2, 4 * eye + 4, s.Text(kAEyes[eye].summary));
        }

        const int iols = w.AddTable(1, 2, CWordOffice::kBorderNone);
        for (int eye = 0; eye < 2; ++eye) {
            const int table = w.AddTableInCell(iols, 1, eye + 1, kIolRows, kIolColumns,
                                               CWordOffice::kBorderSingle);
            FillIol(table, Cells(kAEyes[eye].iol));
        }
    }

    // Kind 8: per eye a heading, the biometry line and the IOL grid.
    void IolTables() {
        w.InsertLine();
        w.SetAlignment(CWordOffice::kAlignLeft);
        for (const IolEyeIds& eye : kIolEyes) {
            // The previous pass leaves centring on for its summary and grid, so the next heading
            // has to return to the left.
            w.SetAlignment(CWordOffice::kAlignLeft);
            w.SetFontName(kLatinFont);
            w.SetFontSize(22);
            w.TypeText(s.Text(eye.heading) + "\n");
            w.SetFontSize(12);
            w.SetAlignment(CWordOffice::kAlignCenter);
            const int summary = w.AddTable(2, 2, CWordOffice::kBorderNone);
            w.MergeCells(summary, 1, 1, 1, 2, s.Text(eye.summary));
            w.MergeCells(summary, 2, 1, 2, 2, "");
            const int table = w.AddTable(kIolRows, kIolColumns, CWordOffice::kBorderSingle);
            FillIol(table, Cells(eye.iol));
        }
    }

    void Build() {
        const int kind = m_ids.kind;
        if (kind == REPORT_A_TYPE || kind == REPORT_IOL) {
            w.SetTopMargin(kBiometryMargin);
            w.SetBottomMargin(kBiometryMargin);
        }
        Header();
        switch (kind) {
        case REPORT_SINGLE_B:
            Pictures({0}, kImageWidth, kImageHeight);
            Findings();
            break;
        case REPORT_DOUBLE_B:
            Pictures({0, 1}, kImageWidth, kImageHeight);
            Findings();
            break;
        case REPORT_ALL_IMAGES:
            Pictures({0, 1}, kImageWidth, kImageHeight);
            // Puts slots 2 and 3 on a second line. Centring is still on from Pictures(), and the
            // space is typed only when slot 2 gave a picture.
            w.TypeParagraphs("", 1);
            if (w.InsertPicture(Image(2), CWordOffice::kPictureFitted, kImageWidth, kImageHeight)) {
                w.TypeText(" ");
            }
            w.InsertPicture(Image(3), CWordOffice::kPictureFitted, kImageWidth, kImageHeight);
            break;
        case REPORT_A_TYPE:
            Pictures({0, 1}, kAScanImageWidth, kAScanImageHeight);
            w.TypeParagraphs("", 1);
            w.InsertLine();
            w.SetAlignment(CWordOffice::kAlignLeft);
            ATypeTables();
            break;
        case REPORT_IOL:
            IolTables();
            break;
        }
        Footer();
    }

private:
    CWordOffice& w;
    const FormSnapshot& s;
    const PatientIds& m_ids;
};

} // namespace

// For a kind without a row in kForms it returns before word is touched.
bool BuildWordReport(CWordOffice& word, const FormSnapshot& snapshot) {
    for (const PatientIds& ids : kForms) {
        if (ids.kind == snapshot.nKind) {
            CReportWriter(word, snapshot, ids).Build();
            return true;
        }
    }
    return false;
}

// The kind is checked first, so an unsupported one neither starts a document nor changes
// LastError(). Saving is reached only after a successful build.
bool ExportWordReport(CWordOffice& word, const FormSnapshot& snapshot, const std::string& path) {
    if (!IsReportKind(snapshot.nKind) || !word.CreateDocument()) {
        return false;
    }
    return BuildWordReport(word, snapshot) && word.SaveDocumentAs(path);
}
