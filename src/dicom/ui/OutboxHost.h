#pragma once
// The program's side of the DICOM outbox: carries its statuses into the
// status bar's message pane, its counts into the DICOM pane ("DICOM: N
// waiting"), tells the user once of an object the PACS refused, and opens
// the outbox dialog when the DICOM pane is clicked. Every outbox call is
// queued for the UI thread and returns at once. Created and destroyed on the
// UI thread; the outbox must stop telling it (SetEvents(nullptr)) first.

#include "dicom/DicomOutbox.h"
#include "ui/UiHandOff.h"

#include <QObject>
#include <QPointer>

class COutboxDialog;
class QWidget;

class COutboxHost : public QObject, public IOutboxEvents {
    Q_OBJECT
public:
    explicit COutboxHost(CDicomOutbox& outbox, QWidget* dialogParent = nullptr);

    void OutboxStatus(Msg status) override;
    void OutboxCountsChanged(size_t waiting, size_t failed) override;
    void OutboxObjectRefused(const OutboxEntry& entry) override;

    // Shows the outbox dialog (one at a time) and returns it.
    COutboxDialog* ShowDialog();
    // "DICOM: N waiting" (with the failed ones when there are), empty when
    // the outbox is empty.
    static QString CountText(size_t waiting, size_t failed);
    // Shows the last counts again in the current language.
    void ReloadTexts();

private:
    CDicomOutbox& m_outbox;
    QWidget* m_pDialogParent;
    QPointer<COutboxDialog> m_pDialog;
    CUiHandOff m_handOff;
    // As last told; UI thread.
    size_t m_nWaiting = 0;
    size_t m_nFailed = 0;
};
