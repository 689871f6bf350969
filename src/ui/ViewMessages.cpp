/*
 * Draws one event type from Qt on first use and returns that same type ever after.
 */
#include "ui/ViewMessages.h"

QEvent::Type CViewMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
