#pragma once
// The IOL calculation report form (dialog 205): the IOL tables of both eyes
// with their summary lines and no images. Eye 0 is the left eye (OS), 1 the
// right (OD). UI thread only.

#include "reports/ui/ReportForm.h"

class CBiometryGrid;

class CFmtDlgIol : public CReportForm {
    Q_OBJECT
public:
    static constexpr int kDialogId = 205;
    CFmtDlgIol(QSize paper, QWidget* parent = nullptr);

    CBiometryGrid* IolGrid(int eye) const;
    QString SummaryText(int eye) const;

    void ClearIolTable(int eye);
    // Shows the record in the eye's IOL table; with takePatient also its
    // name, sex and age in the patient fields.
    void FillIolTable(int eye, const IolRecord& record, bool takePatient);

    // Also clears both IOL tables.
    void ResetForNewCase(const QString& doctor) override;
    // Also the eyes' captions over the tables.
    void ReloadTexts() override;

private:
    static size_t Side(int eye) { return eye == 0 ? 0 : 1; }
};
