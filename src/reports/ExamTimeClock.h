#pragma once
// The exam-time clock of a report form: while the form shows the unsaved
// case, every paint writes the current time into the exam-time field. A case
// or document loaded into the form keeps its time until the form is reset
// for a new case; only a first paint after a document load that finds the
// field still holding the time it held before the load ends that pause at
// once. The first print, PDF or Word document of the case stops the clock
// too, so that every output of one examination carries the same time. Owned
// by one form, used on its thread only.

#include <ctime>
#include <optional>
#include <string>

class CExamTimeClock {
public:
    // "%04d-%02d-%02d %02d:%02d:%02d" of a local time.
    static std::string FormatTime(const std::tm& local);

    // Runs at every paint of the form. Returns the text to write into the
    // exam-time field, or nothing to leave the field alone.
    std::optional<std::string> OnPaint(const std::string& fieldText, const std::tm& now,
                                       bool showsUnsavedCase);

    // A case or document was loaded into the form: the clock stops.
    void SetLoadFlag();
    // An output of the case was made with the field's time: the clock stops
    // there until the form is reset for a new case.
    void Hold() { m_bHeld = true; }
    bool Held() const { return m_bHeld; }
    // The form was reset for a new case: the clock runs again.
    void ClearLoadFlag();
    bool LoadFlag() const { return m_bLoaded; }

    // The exam time the field held before a document was loaded into it.
    void SetPreviousTime(const std::string& text) { m_strPreviousTime = text; }
    const std::string& PreviousTime() const { return m_strPreviousTime; }

private:
    bool m_bLoaded = false;
    bool m_bHeld = false;
    bool m_bFirstPaintPending = false;
    std::string m_strPreviousTime;
};
