#include "reports/ExamTimeClock.h"

#include <cstdio>

std::string CExamTimeClock::FormatTime(const std::tm& local) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::optional<std::string> CExamTimeClock::OnPaint(const std::string& fieldText,
                                                   const std::tm& now) {
    if (!m_bLoaded) {
        return FormatTime(now);
    }
    ++m_nPaintCount;
    if ((m_nPaintCount == 1 && fieldText == m_strPreviousTime) || m_nPaintCount >= 2) {
        m_bLoaded = false;
        m_nPaintCount = 0;
    }
    return std::nullopt;
}

void CExamTimeClock::SetLoadFlag() {
    m_bLoaded = true;
    m_nPaintCount = 0;
}
