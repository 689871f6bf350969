/*
 * Builds a phrase menu for a text field from the loaded phrase set and turns hovering and choosing
 * into messages for the report view. The view is looked up two parents above the field; without
 * one, inserting still works and no preview message is sent. The preview text travels in the
 * global g_strPhrasePreview, which is set before the message that makes the view draw it.
 */
#include "reports/ui/RightMenuEdit.h"

#include "reports/ui/RptFmtView.h"
#include "ui/ViewMessages.h"

#include <QContextMenuEvent>
#include <QMenu>

CRightMenuEdit::CRightMenuEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void CRightMenuEdit::LoadPhrases(const std::string& appDir, int language) {
    m_phrases = PhraseSet::Load(appDir, language);
    m_nLanguage = language;
}

// m_nLanguage starts at -1, so the first call with a language of 0 or above loads; later calls
// with the same number do nothing.
void CRightMenuEdit::FollowLanguage(const std::string& appDir, int language) {
    if (language != m_nLanguage) {
        LoadPhrases(appDir, language);
    }
}

QMenu* CRightMenuEdit::BuildPhraseMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("phraseMenu"));
    for (size_t c = 0; c < m_phrases.categories.size(); ++c) {
        QMenu* sub = menu->addMenu(QString::fromStdString(m_phrases.categoryNames[c]));
        for (const Phrase& phrase : m_phrases.categories[c]) {
            QAction* action =
                sub->addAction(QString::fromStdString(PhraseMenuCaption(phrase.strCaption)));
            // Each action carries its own content, so any number of phrases
            // can be chosen and a choice never inserts another phrase's text.
            const std::string content = phrase.strContent;
            connect(action, &QAction::hovered, this, [this, content] { Preview(content); });
            connect(action, &QAction::triggered, this, [this, content] { Insert(content); });
        }
    }
    // Closing the menu without a choice must take the preview box away too, so hiding posts the
    // same 0 message that Insert does.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        if (QObject* view = ReportView()) {
            PostViewMessage(view, WM_PHRASEPREVIEW, 0);
        }
    });
    return menu;
}

void CRightMenuEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = BuildPhraseMenu();
    // popup() returns at once, so the menu cannot be deleted here; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CRightMenuEdit::Preview(const std::string& content) {
    g_strPhrasePreview = QString::fromStdString(PhraseHalf(content, m_bUseFirstHalf));
    if (QObject* view = ReportView()) {
        PostViewMessage(view, WM_PHRASEPREVIEW, 1);
    }
}

void CRightMenuEdit::Insert(const std::string& content) {
    QString text = QString::fromStdString(PhraseHalf(content, m_bUseFirstHalf));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The phrase goes in at the caret; a selection is kept, not replaced.
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    cursor.insertText(text);
    // textCursor() gave a copy, so the moved caret has to be handed back to the field.
    setTextCursor(cursor);
    ensureCursorVisible();
    if (QObject* view = ReportView()) {
        PostViewMessage(view, WM_PHRASEPREVIEW, 0);
    }
}

QObject* CRightMenuEdit::ReportView() const {
    QWidget* form = parentWidget();
    return form ? form->parentWidget() : nullptr;
}
