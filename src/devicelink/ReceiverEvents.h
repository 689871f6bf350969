#pragma once
// What the print receiver tells its host. Every call comes from the
// receiver's accept thread, one at a time and in message order, and returns
// only when the host has done it (the UI host runs each on the UI thread and
// waits). StopServer waits for a call in progress, so a host that carries
// calls to another thread must not leave one waiting on a thread that is
// inside StopServer.

#include "devicelink/BiometryRecord.h"
#include "devicelink/DeviceMessage.h"

#include <string>

class IReceiverEvents {
public:
    virtual ~IReceiverEvents() = default;

    // A text for the status bar's message pane; never empty.
    virtual void SetStatusText(const std::string& text) = 0;
    // A modal message; returns when the user has dismissed it. Never empty.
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
};

// The two report kinds the receiver selects; the report view knows them as
// REPORT_A_TYPE and REPORT_IOL.
constexpr int kReportKindAType = 7;
constexpr int kReportKindIol = 8;
