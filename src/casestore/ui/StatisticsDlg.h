#pragma once
// The statistics dialog (template 197): how many cases the management list
// shows, how many the database holds, and the first as a share of the
// second. Modal, UI thread only.

#include "ui/DialogTemplate.h"

#include <QDialog>

class CManageView;

class CStatisticsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 197;

    explicit CStatisticsDlg(CManageView* view);

    // "%.0f%%" of shown / total; 0 % when the total is 0 or unknown (-1).
    static QString PercentText(int shown, int total);

    const CDialogTemplate& Dlg() const { return m_dlg; }

private:
    CDialogTemplate m_dlg;
};
