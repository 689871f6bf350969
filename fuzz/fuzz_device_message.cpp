// Device messages as the receiver's accept thread sees them, without a
// socket: the header, the receive plan of a data body, then the body through
// the data-message dispatch and every decoder. The input is one message:
// 8 header bytes and what follows as the body that arrived.

#include "devicelink/BiometryPayload.h"
#include "devicelink/DeviceMessage.h"
#include "devicelink/PrintReceiver.h"
#include "devicelink/ReceiverEvents.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

class CNullEvents : public IReceiverEvents {
public:
    void SetStatusText(const std::string&) override {}
    void ShowMessageBox(const std::string&) override {}
    void PatientInfoReceived(const PatientInfo&) override {}
    void AScanTaken(const AScanRecord&, int, bool) override {}
    void IolTaken(const IolRecord&, int, bool) override {}
    int CurrentReportKind() override { return m_nKind; }
    void SelectReportKind(int kind) override { m_nKind = kind; }

private:
    int m_nKind = 1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CNullEvents events;
    static CPrintReceiver receiver(events);

    DeviceMessageHeader header;
    if (!DecodeHeader(data, size, header)) {
        return 0;
    }
    const uint8_t* body = data + kHeaderSize;
    size_t arrived = size - kHeaderSize;

    if (header.nClass == MSG_DATA) {
        DataBodyPlan plan = PlanDataBody(header);
        if (plan.bAccept && arrived >= plan.nKeep) {
            receiver.HandleDataMessage(header, body, plan.nKeep);
        }
    }
    // Every decoder on whatever arrived, with the exact length.
    DecodePatientInfo(body, arrived);
    DecodeDicomPatientBlock(body, arrived);
    DecodeIolPayload(body, arrived);
    std::string path(reinterpret_cast<const char*>(body), std::min<size_t>(arrived, 300));
    ImagePathResult result;
    DecodeAScanPayload(body, arrived, path, &result);
    return 0;
}
