#include "dravik/MessageHandler.h"
#include "dravik/ShowMessage.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<DravikMessageHandler> g_handler{nullptr};

void WriteToStandardError(const char* caption, const char* text, DravikIcon) {
    if (caption && *caption) {
        std::fprintf(stderr, "%s: ", caption);
    }
    const size_t length = std::strlen(text);
    std::fprintf(stderr, "%s%s", text, length && text[length - 1] == '\n' ? "" : "\n");
}

} // namespace

DravikMessageHandler SetDravikMessageHandler(DravikMessageHandler handler) {
    return g_handler.exchange(handler);
}

namespace dravik {

void ShowMessage(const char* caption, const char* text, DravikIcon icon) noexcept {
    DravikMessageHandler handler = g_handler.load();
    if (!handler) {
        handler = WriteToStandardError;
    }
    try {
        handler(caption ? caption : "", text ? text : "", icon);
    } catch (...) {
        // The message may come from inside libjpeg's error path, where an
        // exception must not travel through C frames.
    }
}

} // namespace dravik
