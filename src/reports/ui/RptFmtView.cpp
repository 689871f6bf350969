#include "reports/ui/RptFmtView.h"

CRptFmtView::CRptFmtView(QWidget* parent) : CSDIView(parent) {
    setObjectName(QStringLiteral("reportView"));
}
