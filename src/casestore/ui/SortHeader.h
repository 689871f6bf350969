#pragma once
// The case list's column header: draggable, clickable sections and the
// sort arrow (up ascending, down descending) to the right of one section's
// text. UI thread only.

#include <QHeaderView>

class CSortHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit CSortHeader(QWidget* parent = nullptr);

    void ShowArrow(int section, bool ascending);
    void HideArrow();
    // The section showing an arrow, or -1.
    int ArrowSection() const { return m_nSection; }
    bool ArrowAscending() const { return m_bAscending; }

private:
    int m_nSection = -1;
    bool m_bAscending = true;
};
