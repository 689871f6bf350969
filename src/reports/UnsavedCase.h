#pragma once
// Whose images wait in the unsaved case's folder when New is pressed. The
// unsaved case begins at start-up, at every New and at every Save. Images
// that arrive after a Save belong to the next patient, the one New is about
// to show, and stay; any others belong to the patient of the unsaved case,
// about whom New asks its store question even when the form in front shows
// an opened case. UI thread only.

class CUnsavedCase {
public:
    // The unsaved case was stored; the next one begins.
    void Saved() { m_bAfterSave = true; }
    // New made every form show an empty unsaved case.
    void Renewed() { m_bAfterSave = false; }

    // Whether New asks "store the unsaved case?": the form in front shows
    // it with something entered or received, or its folder holds images
    // that came before any Save.
    bool MustAsk(bool shownWithData, bool folderHasFiles) const {
        return shownWithData || (!m_bAfterSave && folderHasFiles);
    }

private:
    bool m_bAfterSave = false;
};
