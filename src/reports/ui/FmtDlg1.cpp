/*
 * Lays out the report form with one picture and two text boxes on top of CReportForm, which gets
 * the control ids and the item table through Build. The accessors look the boxes up by the same
 * ids, so an id changed in the table has to change there too.
 */
#include "reports/ui/FmtDlg1.h"

#include "reports/ReportKind.h"

#include <QPlainTextEdit>

namespace {

constexpr PatientBlockIds kIds = {1033, 1034, 1052, 1035, 1058, 1041, 1059, 1042, 1060,
                                  1043, 1068, 1049, 1051, 1017, 1053, 1036, 1054, 1037,
                                  1055, 1038, 1066, 1018, 1067, 1019, 1346};

constexpr DlgItem kBetween[] = {
    {1050, DlgKind::Custom, "Image", 59, 80, 236, 168},
    {1064, DlgKind::Static, "超声所见:", 19, 252, 40, 10},
    {1047, DlgKind::Custom, "", 59, 256, 276, 28},
    {1065, DlgKind::Static, "诊断结果:", 19, 285, 40, 10},
    {1048, DlgKind::Custom, "", 59, 290, 276, 28},
};

} // namespace

CFmtDlg1::CFmtDlg1(QSize paper, QWidget* parent) : CReportForm(REPORT_SINGLE_B, paper, parent) {
    setObjectName(QStringLiteral("fmtDlg1"));
    // 1050 is the image slot, 1047 the findings and 1048 the diagnosis box; the empty list is for
    // grids.
    Build(kIds, {kBetween, {1050}, {}, true, true, 1047, 1048});
}

QPlainTextEdit* CFmtDlg1::Findings() const {
    return m_dlg.ItemAs<QPlainTextEdit>(1047);
}

QPlainTextEdit* CFmtDlg1::Diagnosis() const {
    return m_dlg.ItemAs<QPlainTextEdit>(1048);
}

void CFmtDlg1::ReloadTexts() {
    // The base reloads the shared texts; the two captions exist only in this form's table and
    // follow here.
    CReportForm::ReloadTexts();
    m_dlg.SetItemText(1064, LanguageText("7"));
    m_dlg.SetItemText(1065, LanguageText("8"));
}
