#include "reports/ExamTimeClock.h"

#include <cstdio>

std::string CExamTimeClock::FormatTime(const std::tm& local) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::optional<std::string> CExamTimeClock::OnPaint(const std::string& fieldText, const std::tm& now,
                                                   bool showsUnsavedCase) {
    if (m_bLoaded) {
        if (m_bFirstPaintPending) {
            m_bFirstPaintPending = false;
            m_bLoaded = fieldText != m_strPreviousTime;
        }
        return std::nullopt;
    }
    // A saved case keeps the time it was saved with, also after its Save
    // while the form still shows it.
    if (!showsUnsavedCase || m_bHeld) {
        return std::nullopt;
    }
    return FormatTime(now);
}

void CExamTimeClock::SetLoadFlag() {
    m_bLoaded = true;
    m_bFirstPaintPending = true;
}

void CExamTimeClock::ClearLoadFlag() {
    m_bLoaded = false;
    m_bHeld = false;
    m_bFirstPaintPending = false;
}
