#pragma once
// What the print receiver tells its host. Every call comes from the
// receiver's accept thread, one at a time and in message order, and returns
// only when the host has done it (the UI host runs each on the UI thread and
// waits), except the status texts and message boxes: the host shows them
// later, in order, and never makes the receiver wait for the user. StopServer waits for a call in
// progress, so a host that carries calls to another thread must not leave one waiting on a thread
// that is inside StopServer.

#include "biometry/BiometryRecord.h"
#include "devicelink/DeviceMessage.h"

#include <string>

class IReceiverEvents {
public:
    virtual ~IReceiverEvents() = default;

    // A text for the status bar's message pane; never empty.
    virtual void SetStatusText(const std::string& text) = 0;
    // A message box; the host shows it without holding the receiver. Never
    // empty.
    virtual void ShowMessageBox(const std::string& text) = 0;

    // Patient information arrived (sex "0" or "1"). The host writes it into
    // the current form when that shows the unsaved case, and otherwise asks
    // for a new case.
    virtual void PatientInfoReceived(const PatientInfo& patient) = 0;

    // A record was taken for its eye (record.nEye). `eyeState` is the new
    // g_nEyeState; with `otherEyeCleared` the other eye's record of the same
    // kind was invalidated, and its tables are to be cleared.
    virtual void AScanTaken(const AScanRecord& record, int eyeState, bool otherEyeCleared) = 0;
    virtual void IolTaken(const IolRecord& record, int eyeState, bool otherEyeCleared) = 0;

    // The report kind shown (1, 2, 5, 7 or 8).
    virtual int CurrentReportKind() = 0;
    // Select a report kind in the template tree: the A-scan report after
    // A-scan data, the IOL report after IOL data.
    virtual void SelectReportKind(int kind) = 0;

    // Stream reception. The defaults suit a host without an image strip.
    // An image was stored in `folder`: the strip reloads it.
    virtual void ImagesChanged(const std::string& /*folder*/) {}
    // A print page is stored at `path`: print-image mode goes on and the page
    // is printed. Unlike the other calls the host only queues this and
    // returns at once, so no print job holds the accept thread.
    virtual void PrintPageReady(const std::string& /*path*/) {}
    // A message shown with ShowMessageBox no longer holds (the receiver
    // listens after all): a box that still stands with it closes.
    virtual void WithdrawMessageBox(const std::string& /*text*/) {}
    // A modal message with a caption of its own.
    virtual void ShowCaptionedMessageBox(const std::string& text, const std::string& /*caption*/) {
        ShowMessageBox(text);
    }
};

// The two report kinds the receiver selects; the report view knows them as
// REPORT_A_TYPE and REPORT_IOL.
constexpr int kReportKindAType = 7;
constexpr int kReportKindIol = 8;
