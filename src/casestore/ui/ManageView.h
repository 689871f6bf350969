#pragma once
// The case management view: the list of saved cases and their commands.
// UI thread only.

#include "app/ui/SDIView.h"

class CManageView : public CSDIView {
    Q_OBJECT
public:
    static constexpr int kResourceId = 127;
    explicit CManageView(QWidget* parent = nullptr);
};
