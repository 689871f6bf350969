#pragma once
// Internal: shows a message through the installed message handler.

#include "dravik/MessageHandler.h"

namespace dravik {

void ShowMessage(const char* caption, const char* text, DravikIcon icon) noexcept;

} // namespace dravik
