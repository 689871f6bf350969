/*
 * Lays out the report form with two pictures and two text boxes. The constructor hands the ids and
 * the item table to the shared Build, and the accessors and ReloadTexts then reach the controls by
 * those ids, which have to match the table.
 */
#include "reports/ui/FmtDlg2.h"

#include "reports/ReportKind.h"

#include <QPlainTextEdit>

namespace {

constexpr PatientBlockIds kIds = {1070, 1071, 1074, 1075, 1086, 1087, 1088, 1089, 1090,
                                  1091, 1461, 1460, 1072, 1073, 1076, 1077, 1078, 1079,
                                  1080, 1081, 1103, 1104, 1105, 1106, 1347};

// The two image slots are equally large: the first runs from 14 to 14 + 162 = 176, the second
// starts at 179.
constexpr DlgItem kBetween[] = {
    {1098, DlgKind::Custom, "Image", 14, 80, 162, 168},
    {1107, DlgKind::Custom, "Image", 179, 80, 162, 168},
    {1099, DlgKind::Static, "超声所见:", 19, 252, 40, 10},
    {1100, DlgKind::Custom, "", 59, 256, 276, 28},
    {1101, DlgKind::Static, "诊断结果:", 19, 285, 40, 10},
    {1102, DlgKind::Custom, "", 59, 290, 276, 28},
};

} // namespace

CFmtDlg2::CFmtDlg2(QSize paper, QWidget* parent) : CReportForm(REPORT_DOUBLE_B, paper, parent) {
    setObjectName(QStringLiteral("fmtDlg2"));
    Build(kIds, {kBetween, {1098, 1107}, {}, true, true, 1100, 1102});
    // The sex list is filled after Build, once the form's controls are there.
    FillSexList();
}

QPlainTextEdit* CFmtDlg2::Findings() const {
    return m_dlg.ItemAs<QPlainTextEdit>(1100);
}

QPlainTextEdit* CFmtDlg2::Diagnosis() const {
    return m_dlg.ItemAs<QPlainTextEdit>(1102);
}

void CFmtDlg2::ReloadTexts() {
    CReportForm::ReloadTexts();
    m_dlg.SetItemText(1099, LanguageText("7"));
    m_dlg.SetItemText(1101, LanguageText("8"));
}
