#include "casestore/ui/ManageView.h"

CManageView::CManageView(QWidget* parent) : CSDIView(parent) {
    setObjectName(QStringLiteral("manageView"));
}
