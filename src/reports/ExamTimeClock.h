#pragma once
// The exam-time clock of a report form: a new case shows the time of the
// form's last paint; a case just loaded into the form keeps its loaded time
// for its first two paints. Owned by one form, used on its thread only.

#include <ctime>
#include <optional>
#include <string>

class CExamTimeClock {
public:
    // "%04d-%02d-%02d %02d:%02d:%02d" of a local time.
    static std::string FormatTime(const std::tm& local);

    // Runs at every paint of the form. Returns the text to write into the
    // exam-time field, or nothing to leave the field alone.
    std::optional<std::string> OnPaint(const std::string& fieldText, const std::tm& now);

    // A case or document was loaded into the form: the clock pauses. The
    // paint counter starts again with every load.
    void SetLoadFlag();
    bool LoadFlag() const { return m_bLoaded; }
    int PaintCount() const { return m_nPaintCount; }

    // The exam time the field held before a document was loaded into it; a
    // first paint that finds it still there ends the pause at once.
    void SetPreviousTime(const std::string& text) { m_strPreviousTime = text; }
    const std::string& PreviousTime() const { return m_strPreviousTime; }

private:
    bool m_bLoaded = false;
    int m_nPaintCount = 0;
    std::string m_strPreviousTime;
};
