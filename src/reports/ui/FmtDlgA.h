#pragma once
// The A-scan report form (dialog 203): two A-scan images, the A-scan tables
// of both eyes with their eye-type labels, and the IOL tables of both eyes
// with their summary lines. Eye 0 is the left eye (OS), 1 the right (OD).
// UI thread only.

#include "reports/ui/ReportForm.h"

#include <array>

class CBiometryGrid;
struct AScanRecord;

class CFmtDlgA : public CReportForm {
    Q_OBJECT
public:
    static constexpr int kDialogId = 203;
    CFmtDlgA(QSize paper, QWidget* parent = nullptr);

    CBiometryGrid* AScanGrid(int eye) const;
    CBiometryGrid* IolGrid(int eye) const;
    QString EyeTypeText(int eye) const;
    QString SummaryText(int eye) const;
    // The eye-type index the eye's label shows; -1 none.
    int EyeType(int eye) const { return m_nEyeType[Side(eye)]; }

    void ClearAScanTable(int eye);
    void ClearIolTable(int eye);
    // Shows the record's values and eye type in the eye's A-scan table.
    void FillAScanTable(int eye, const AScanRecord& record);
    // Shows the record in the eye's IOL table; with takePatient also its
    // name, sex and age in the patient fields.
    void FillIolTable(int eye, const IolRecord& record, bool takePatient);
    // Empties the eye's eye-type label.
    void ClearEyeType(int eye);

    // Also clears the four tables and both eye-type labels.
    void ResetForNewCase(const QString& doctor) override;

    // Also re-sets the eye-type labels from their remembered indices.
    void ReloadTexts() override;

private:
    static size_t Side(int eye) { return eye == 0 ? 0 : 1; }
    void ShowEyeType(int eye);

    std::array<int, 2> m_nEyeType = {-1, -1};
};
