#include "dicom/ui/OutboxHost.h"

#include "dicom/ui/OutboxDialog.h"
#include "ui/DialogSeam.h"
#include "ui/FrameServices.h"
#include "ui/LabelStatusBar.h"

COutboxHost::COutboxHost(CDicomOutbox& outbox, QWidget* dialogParent)
    : m_outbox(outbox), m_pDialogParent(dialogParent) {
    if (IFrameServices* frame = IFrameServices::Instance()) {
        connect(frame->StatusBar(), &CLabelStatusBar::DicomPaneClicked, this,
                &COutboxHost::ShowDialog);
    }
}

QString COutboxHost::CountText(size_t waiting, size_t failed) {
    if (waiting == 0 && failed == 0) {
        return {};
    }
    if (failed == 0) {
        return QString::fromStdString(BuiltInText(Msg::DicomWaiting)).arg(waiting);
    }
    return QString::fromStdString(BuiltInText(Msg::DicomWaitingFailed)).arg(waiting).arg(failed);
}

void COutboxHost::OutboxStatus(Msg status) {
    m_handOff.Post([status] {
        std::string text = BuiltInText(status);
        IFrameServices* frame = IFrameServices::Instance();
        if (frame && !text.empty()) {
            frame->SetStatusText(QString::fromStdString(text));
        }
    });
}

void COutboxHost::OutboxCountsChanged(size_t waiting, size_t failed) {
    m_handOff.Post([this, waiting, failed] {
        m_nWaiting = waiting;
        m_nFailed = failed;
        ReloadTexts();
        if (m_pDialog) {
            m_pDialog->Reload();
        }
    });
}

void COutboxHost::ReloadTexts() {
    if (IFrameServices* frame = IFrameServices::Instance()) {
        frame->StatusBar()->SetDicomText(CountText(m_nWaiting, m_nFailed));
    }
}

void COutboxHost::OutboxObjectRefused(const OutboxEntry& entry) {
    m_handOff.Post([this, entry] {
        QString patient = QString::fromStdString(
            entry.strPatientName.empty() ? entry.strPatientID : entry.strPatientName);
        QString text = QString::fromStdString(BuiltInText(Msg::DicomRefused))
                           .arg(patient, QString::fromStdString(entry.strLastError));
        if (text.isEmpty()) {
            return;
        }
        if (IFrameServices* frame = IFrameServices::Instance()) {
            frame->SetStatusText(text);
        }
        MessageBoxRequest request;
        request.parent = m_pDialogParent;
        request.text = text;
        request.caption = QString::fromStdString(BuiltInText(Msg::DicomOutboxTitle));
        request.icon = QMessageBox::Warning;
        CDialogSeam::MessageBox(request);
    });
}

COutboxDialog* COutboxHost::ShowDialog() {
    if (!m_pDialog) {
        m_pDialog = new COutboxDialog(m_outbox, m_pDialogParent);
        m_pDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_pDialog->show();
    m_pDialog->raise();
    m_pDialog->activateWindow();
    return m_pDialog;
}
