#pragma once
// The DICOM outbox as a list the user can act on: every waiting and failed
// object with its patient, hand-over time, attempts and last error, and
// "send now" and "discard" (which asks first) for the selected one. Not
// modal; it follows the outbox while it is open. UI thread only; the outbox
// outlives the dialog.

#include <QDialog>

class CDicomOutbox;
class QPushButton;
class QTableWidget;
class QLabel;

class COutboxDialog : public QDialog {
    Q_OBJECT
public:
    COutboxDialog(CDicomOutbox& outbox, QWidget* parent = nullptr);

    // Fills the list from the outbox again, keeping the selection.
    void Reload();
    QTableWidget* Table() const { return m_pTable; }

private:
    // The id of the selected object, or empty.
    QString SelectedId() const;
    void OnSendNow();
    void OnDiscard();
    void UpdateButtons();

    CDicomOutbox& m_outbox;
    QTableWidget* m_pTable;
    QLabel* m_pEmpty;
    QPushButton* m_pSendNow;
    QPushButton* m_pDiscard;
};
