/*
 * Keeps one list entry for each open message box and counts repeats into it.
 */
#include "reports/ui/ReceiverMessages.h"

#include "ui/DialogSeam.h"

#include <algorithm>

void CReceiverMessages::Show(const QString& text, const QString& caption) {
    auto same = std::find_if(m_standing.begin(), m_standing.end(), [&](const Standing& s) {
        return s.strText == text && s.strCaption == caption;
    });
    if (same != m_standing.end()) {
        ++same->nCount;
        if (same->pBox) {
            same->pBox->setText(CountedText(text, same->nCount));
        }
        return;
    }
    // Other Show() calls can add and erase entries while this box is open; a std::list keeps this
    // iterator valid through that.
    auto standing = m_standing.insert(m_standing.end(), Standing{text, caption, 1, nullptr});
    MessageBoxRequest request;
    request.parent = m_pParent;
    request.text = text;
    request.caption = caption;
    request.buttons = QMessageBox::Ok;
    request.onOpen = [standing](QMessageBox& box) { standing->pBox = &box; };
    CDialogSeam::MessageBox(request);
    m_standing.erase(standing);
}

void CReceiverMessages::Close(const QString& text) {
    for (const Standing& s : m_standing) {
        // done() only ends the box's event loop; the entry is erased later, when Show() resumes,
        // so the iteration stays intact.
        if (s.strText == text && s.pBox) {
            s.pBox->done(QMessageBox::Ok);
        }
    }
}

int CReceiverMessages::StandingCount(const QString& text, const QString& caption) const {
    for (const Standing& s : m_standing) {
        if (s.strText == text && s.strCaption == caption) {
            return s.nCount;
        }
    }
    return 0;
}

QString CReceiverMessages::CountedText(const QString& text, int count) {
    // "Busy" with count 1 stays "Busy"; with count 3 it becomes "Busy (×3)".
    return count <= 1 ? text : QStringLiteral("%1 (×%2)").arg(text).arg(count);
}
