#pragma once
// Base of the four views of the main window. UI thread only. The frame
// creates every view at start-up, calls OnInitialUpdate once on each, and
// shows exactly one at a time.

#include <QWidget>

class CViewMessageEvent;

class CSDIView : public QWidget {
    Q_OBJECT
public:
    explicit CSDIView(QWidget* parent = nullptr);

    // Runs once after all views exist, visible or not.
    virtual void OnInitialUpdate() {}

    // Messages posted to the view (WM_VIEWACTIVATED, WM_OPENCASE, ...).
    virtual void OnViewMessage(const CViewMessageEvent& message);

protected:
    bool event(QEvent* e) override;
};
