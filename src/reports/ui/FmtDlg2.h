#pragma once
// The double B-scan image report form (dialog 136): two image slots side by
// side, findings and diagnosis. UI thread only.

#include "reports/ui/ReportForm.h"

class QPlainTextEdit;

class CFmtDlg2 : public CReportForm {
    Q_OBJECT
public:
    static constexpr int kDialogId = 136;
    CFmtDlg2(QSize paper, QWidget* parent = nullptr);

    QPlainTextEdit* Findings() const;
    QPlainTextEdit* Diagnosis() const;
    QPlainTextEdit* FindingsEdit() const override { return Findings(); }
    QPlainTextEdit* DiagnosisEdit() const override { return Diagnosis(); }
    void ReloadTexts() override;
};
