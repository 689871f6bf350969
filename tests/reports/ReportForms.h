#pragma once
// The report form of each kind, on A4 paper, for the tests and benchmarks
// that fill, snapshot or print real forms. UI thread only.

#include "reports/ReportKind.h"
#include "reports/ui/FmtDlg1.h"
#include "reports/ui/FmtDlg2.h"
#include "reports/ui/FmtDlgA.h"
#include "reports/ui/FmtDlgFilm4.h"
#include "reports/ui/FmtDlgIol.h"

#include <memory>

namespace reportstest {

// Kinds without a form of their own get the IOL form.
inline std::unique_ptr<CReportForm> MakeForm(int kind) {
    const QSize paper = CReportForm::PaperSize(0);
    switch (kind) {
    case REPORT_SINGLE_B:
        return std::make_unique<CFmtDlg1>(paper);
    case REPORT_DOUBLE_B:
        return std::make_unique<CFmtDlg2>(paper);
    case REPORT_ALL_IMAGES:
        return std::make_unique<CFmtDlgFilm4>(paper);
    case REPORT_A_TYPE:
        return std::make_unique<CFmtDlgA>(paper);
    default:
        return std::make_unique<CFmtDlgIol>(paper);
    }
}

} // namespace reportstest
