/*
 * Takes view messages out of the widget's events for OnViewMessage, which ignores them unless
 * overridden; QWidget handles the rest.
 */
#include "ui/SDIView.h"

#include "ui/ViewMessages.h"

CSDIView::CSDIView(QWidget* parent) : QWidget(parent) {}

void CSDIView::OnViewMessage(const CViewMessageEvent&) {}

bool CSDIView::event(QEvent* e) {
    if (e->type() == CViewMessageEvent::EventType()) {
        OnViewMessage(*static_cast<CViewMessageEvent*>(e));
        return true;
    }
    return QWidget::event(e);
}
