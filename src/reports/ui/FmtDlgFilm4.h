#pragma once
// The all-images report form (dialog 1028): four image slots, two by two,
// and no text sections. UI thread only.

#include "reports/ui/ReportForm.h"

class CFmtDlgFilm4 : public CReportForm {
    Q_OBJECT
public:
    static constexpr int kDialogId = 1028;
    CFmtDlgFilm4(QSize paper, QWidget* parent = nullptr);
};
