#pragma once
// Frame that holds the registered views and brings exactly one of them to
// the front. UI thread only; owns the views.

#include <QMainWindow>
#include <vector>

class CSDIView;
class QStackedWidget;

class CSDIFrameWnd : public QMainWindow {
    Q_OBJECT
public:
    explicit CSDIFrameWnd(QWidget* parent = nullptr);

    // Requests that every view brought to the front receives WM_OPENCASE or
    // WM_SENDCASE with m_nPendingCase; the report view clears them.
    int m_bOpenCasePending = 0;
    int m_nPendingCase = 0;
    int m_bSendCasePending = 0;

    // Registers a view in order; the frame takes ownership. Resource ids are
    // kept for the record only.
    void RegisterView(int resourceId, CSDIView* view);
    // Runs every view's initial update once, in registration order, then
    // brings the first view to the front.
    void InitialUpdateViews();

    // Brings the first view of this class (or derived from it) to the front
    // and posts it WM_VIEWACTIVATED and the pending requests. Nothing happens
    // when no view matches or the match is already in front.
    void SwitchToView(const QMetaObject& viewClass);
    template <class View> void SwitchToView() { SwitchToView(View::staticMetaObject); }

    CSDIView* ActiveView() const { return m_pActiveView; }
    // The first registered view of a class, or null.
    CSDIView* FindView(const QMetaObject& viewClass) const;
    template <class View> View* FindView() const {
        return static_cast<View*>(FindView(View::staticMetaObject));
    }
    const std::vector<CSDIView*>& Views() const { return m_views; }

protected:
    virtual void OnActiveViewChanged() {}

private:
    struct Template {
        int resourceId;
        CSDIView* view;
    };
    std::vector<Template> m_templates;
    std::vector<CSDIView*> m_views;
    QStackedWidget* m_pStack;
    CSDIView* m_pActiveView = nullptr;
};
