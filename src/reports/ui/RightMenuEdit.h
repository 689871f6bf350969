#pragma once
// A findings or diagnosis field whose right-click menu offers the ready-made
// phrases in two submenus. Pointing at a phrase shows its wording in the
// report view's preview box; choosing it inserts the wording at the caret.
// Findings fields insert the part before "@", diagnosis fields the part
// after it. UI thread only.

#include "reports/PhraseSet.h"

#include <QPlainTextEdit>

class QMenu;

class CRightMenuEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CRightMenuEdit(QWidget* parent = nullptr);

    // Replaces the phrase set with the one of the program folder for the
    // language.
    void LoadPhrases(const std::string& appDir, int language);
    // Loads the language's phrases unless they are the ones loaded.
    void FollowLanguage(const std::string& appDir, int language);
    const PhraseSet& Phrases() const { return m_phrases; }
    void SetUseFirstHalf(bool bFirstHalf) { m_bUseFirstHalf = bFirstHalf; }
    bool UsesFirstHalf() const { return m_bUseFirstHalf; }

    // The phrase menu as a right click shows it, owned by the caller.
    QMenu* BuildPhraseMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Preview(const std::string& content);
    void Insert(const std::string& content);
    // The report view: the parent of the form this field sits on.
    QObject* ReportView() const;

    PhraseSet m_phrases;
    int m_nLanguage = -1;
    bool m_bUseFirstHalf = true;
};
