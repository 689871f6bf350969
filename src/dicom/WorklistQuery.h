#pragma once
// The hospital's Modality Worklist: one C-FIND of the scheduled procedure
// steps of a day for this station, as a Service Class User. Run blocks its
// caller (a worker thread, never the UI, the receiver or the outbox) until
// the answer is whole, the bound of the whole query has passed or the query
// is cancelled; the TCP connect alone is bounded by
// CDicom::kConnectTimeoutSeconds. Returned texts are UTF-8, decoded by the
// response's Specific Character Set.

#include "dicom/Dicom.h"
#include "dicom/DicomOrder.h"

#include <string>
#include <vector>

// Whom to ask and what for.
struct WorklistRequest {
    // "address:port" of the worklist peer.
    std::string strPeer;
    std::string strCallingAe;
    // Empty: "ANY-SCP".
    std::string strCalledAe;
    // Matching keys; an empty one matches every value.
    std::string strStationAe;
    std::string strModality;
    // "YYYYMMDD".
    std::string strDate;
    // Bound of the query from the request on; the TCP connect may add
    // CDicom::kConnectTimeoutSeconds.
    int nSeconds = 20;
};

// One scheduled procedure step.
struct WorklistEntry {
    // "YYYYMMDD" and "HHMMSS" (or shorter) of the scheduled start.
    std::string strDate;
    std::string strTime;
    std::string strModality;
    std::string strStationAe;
    DicomOrder order;
};

enum class WorklistOutcome {
    Done,
    // Nobody listens at the address, or it cannot be reached.
    Unreachable,
    // Connected, but the peer did not answer within the bound.
    NoAnswer,
    // The peer rejected the association (strDetail says why).
    Rejected,
    // The peer refused the query: no worklist service, or a failure status.
    Refused,
    Cancelled,
};

struct WorklistResult {
    WorklistOutcome outcome = WorklistOutcome::Done;
    // The reason in the toolkit's words, for the window and the console.
    std::string strDetail;
    // Newest scheduled start first.
    std::vector<WorklistEntry> entries;
};

class CWorklistQuery {
public:
    // `cancel` ends the query from another thread (Cancel) and must outlive
    // the call.
    static WorklistResult Run(const WorklistRequest& request, CDicomCancel& cancel);

    // Answers beyond this many are dropped.
    static constexpr size_t kMaxEntries = 1000;
};

// A person name for people: the first component group of a DICOM name with
// its components ("FAMILY^GIVEN^MIDDLE") joined by spaces.
std::string PersonNameText(const std::string& personName);
// Whole years from `birthDate` to `today` (both "YYYYMMDD"); -1 when either
// is not a date or the birth lies ahead.
int AgeInYears(const std::string& birthDate, const std::string& today);
