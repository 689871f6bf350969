#pragma once
// The single B-scan image report form (dialog 134): one image slot, findings
// and diagnosis. UI thread only.

#include "reports/ui/ReportForm.h"

class QPlainTextEdit;

class CFmtDlg1 : public CReportForm {
    Q_OBJECT
public:
    static constexpr int kDialogId = 134;
    CFmtDlg1(QSize paper, QWidget* parent = nullptr);

    QPlainTextEdit* Findings() const;
    QPlainTextEdit* Diagnosis() const;
    QPlainTextEdit* FindingsEdit() const override { return Findings(); }
    QPlainTextEdit* DiagnosisEdit() const override { return Diagnosis(); }
    void ReloadTexts() override;
};
