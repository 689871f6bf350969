/*
 * Keeps the views in a stack and tracks the one in front. RegisterView must come before
 * InitialUpdateViews, which picks the first view; later changes go through SwitchToView.
 */
#include "ui/SDIFrameWnd.h"

#include "ui/SDIView.h"
#include "ui/ViewMessages.h"

#include <QStackedWidget>

CSDIFrameWnd::CSDIFrameWnd(QWidget* parent)
    : QMainWindow(parent), m_pStack(new QStackedWidget(this)) {
    setCentralWidget(m_pStack);
}

void CSDIFrameWnd::RegisterView(int resourceId, CSDIView* view) {
    m_templates.push_back({resourceId, view});
    m_views.push_back(view);
    m_pStack->addWidget(view);
}

void CSDIFrameWnd::InitialUpdateViews() {
    // Cleared so that SwitchToView does not return early for the first view.
    m_pActiveView = nullptr;
    if (!m_views.empty()) {
        SwitchToView(*m_views.front()->metaObject());
    }
    // The first view is already the active one when these calls run.
    for (CSDIView* view : m_views) {
        view->OnInitialUpdate();
    }
}

CSDIView* CSDIFrameWnd::FindView(const QMetaObject& viewClass) const {
    for (const Template& t : m_templates) {
        // A derived class matches too, so registration order decides between several matches.
        if (t.view->metaObject()->inherits(&viewClass)) {
            return t.view;
        }
    }
    return nullptr;
}

void CSDIFrameWnd::SwitchToView(const QMetaObject& viewClass) {
    CSDIView* view = FindView(viewClass);
    if (!view || view == m_pActiveView) {
        return;
    }
    PostViewMessage(view, WM_VIEWACTIVATED);
    // The flags are not cleared here, so the next switch posts the request again.
    if (m_bOpenCasePending) {
        PostViewMessage(view, WM_OPENCASE, m_nPendingCase);
    }
    if (m_bSendCasePending) {
        PostViewMessage(view, WM_SENDCASE, m_nPendingCase);
    }
    m_pStack->setCurrentWidget(view);
    m_pActiveView = view;
    OnActiveViewChanged();
}
