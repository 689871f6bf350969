#pragma once
// A main frame holding only the report view, shown full HD with its initial
// update run, as the report view tests need it.

#include "app/ui/MainFrame.h"
#include "reports/ui/RptFmtView.h"

#include <QApplication>
#include <memory>

namespace testsupport {

inline std::unique_ptr<CMainFrame> MakeReportFrame(CRptFmtView*& view) {
    auto frame = std::make_unique<CMainFrame>("velmora");
    view = new CRptFmtView;
    frame->RegisterView(CRptFmtView::kResourceId, view);
    frame->InitialUpdateViews();
    frame->resize(1920, 1080);
    frame->show();
    QApplication::processEvents();
    return frame;
}

} // namespace testsupport
