#pragma once
// The report view: report kinds, forms and the scanner link. UI thread only.

#include "app/ui/SDIView.h"

class CRptFmtView : public CSDIView {
    Q_OBJECT
public:
    static constexpr int kResourceId = 125;
    explicit CRptFmtView(QWidget* parent = nullptr);
};
