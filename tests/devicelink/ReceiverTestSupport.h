/*
 * Gives device-link tests both ends of a conversation: message builders and a socket client play
 * the scanner, and a recorder stands in for the workstation behind the receiver. A test builds
 * bytes with the builders, sends them through the client, then polls the recorder until the
 * matching callback has been logged. The recorder guards its logs with one mutex and hands out
 * copies, so the test can read while another thread delivers. The body builders fill fields with
 * values derived from their byte offset, so a field decoded from the wrong place shows up as a
 * wrong number.
 */
#pragma once
// Test doubles and helpers for the device link: a thread-safe recording
// IReceiverEvents, a raw TCP client on 127.0.0.1, and message builders.

#include "devicelink/DeviceMessage.h"
#include "devicelink/ReceiverEvents.h"

#include <algorithm>
#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace devicelinktest {

// One record for both kinds of measurement; bIol tells them apart. The measured values are not
// kept, so tests read those from the current biometry instead.
struct BiometryEvent {
    bool bIol = false;
    uint8_t nEye = 0;
    int nEyeState = 0;
    bool bOtherEyeCleared = false;
};

class CRecordingEvents : public IReceiverEvents {
public:
    void SetStatusText(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_statuses.push_back(text);
    }
    void ShowMessageBox(const std::string& text) override {
        std::lock_guard lock(m_mutex);
        m_boxes.push_back(text);
    }
    void PatientInfoReceived(const PatientInfo& patient) override {
        std::lock_guard lock(m_mutex);
        m_patients.push_back(patient);
    }
    void AScanTaken(const AScanRecord& record, int eyeState, bool otherEyeCleared) override {
        std::lock_guard lock(m_mutex);
        m_biometry.push_back({false, record.nEye, eyeState, otherEyeCleared});
    }
    void IolTaken(const IolRecord& record, int eyeState, bool otherEyeCleared) override {
        std::lock_guard lock(m_mutex);
        m_biometry.push_back({true, record.nEye, eyeState, otherEyeCleared});
    }
    int CurrentReportKind() override {
        std::lock_guard lock(m_mutex);
        return m_nKind;
    }
    // Acts like a workstation that follows the request at once: the next CurrentReportKind returns
    // the new kind. The request is logged even when the kind does not change.
    void SelectReportKind(int kind) override {
        std::lock_guard lock(m_mutex);
        m_kindRequests.push_back(kind);
        m_nKind = kind;
    }

    // Sets the starting kind for a test without logging it, so KindRequests holds just what came
    // through SelectReportKind.
    void SetKind(int kind) {
        std::lock_guard lock(m_mutex);
        m_nKind = kind;
    }
    std::vector<std::string> Statuses() const {
        std::lock_guard lock(m_mutex);
        return m_statuses;
    }
    std::vector<std::string> Boxes() const {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }
    std::vector<PatientInfo> Patients() const {
        std::lock_guard lock(m_mutex);
        return m_patients;
    }
    std::vector<BiometryEvent> Biometry() const {
        std::lock_guard lock(m_mutex);
        return m_biometry;
    }
    std::vector<int> KindRequests() const {
        std::lock_guard lock(m_mutex);
        return m_kindRequests;
    }

private:
    // Mutable because the const getters lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_statuses;
    std::vector<std::string> m_boxes;
    std::vector<PatientInfo> m_patients;
    std::vector<BiometryEvent> m_biometry;
    std::vector<int> m_kindRequests;
    int m_nKind = 1;
};

// A scanner-side connection to 127.0.0.1.
class CTestClient {
public:
    // `from`, when given, is the loopback address the connection comes from.
    explicit CTestClient(uint16_t port, const char* from = nullptr) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            inet_pton(AF_INET, from, &source.sin_addr);
            // Must come before connect, which would otherwise pick the source address itself. The
            // port in source stays 0, so the system chooses a free one.
            bind(m_fd, reinterpret_cast<const sockaddr*>(&source), sizeof source);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bConnected =
            connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~CTestClient() { Close(); }
    // A copy would share the descriptor and close it a second time.
    CTestClient(const CTestClient&) = delete;
    CTestClient& operator=(const CTestClient&) = delete;

    bool Connected() const { return m_bConnected; }
    // Loops because send may take only part of the bytes. Returns false on the first failure, when
    // some bytes may already have gone out.
    bool Send(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            // Without MSG_NOSIGNAL, writing to a connection the receiver has closed would raise
            // SIGPIPE and end the whole test program.
            ssize_t n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                // A reset that arrived first is reported here, and then no
                // more by recv.
                m_bReset = m_bReset || errno == ECONNRESET;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Waits (at most `seconds`) for the receiver to close the connection:
    // true for an orderly close, false for a reset or none. `finished`: say
    // first that nothing more follows, as a peer done sending does.
    bool AwaitClose(int seconds, bool finished = true) {
        if (m_bReset) {
            return false;
        }
        if (finished) {
            // Closes only the sending half: the receiver sees the end of the stream, while its own
            // close can still be read here.
            shutdown(m_fd, SHUT_WR);
        }
        timeval tv{seconds, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char byte;
        while (true) {
            // Any bytes the receiver sends are read and dropped. 0 means an orderly close; a reset
            // and an expired timeout both give -1 and so false.
            ssize_t n = recv(m_fd, &byte, 1, 0);
            if (n <= 0) {
                return n == 0;
            }
        }
    }
    void Close() {
        // The -1 mark makes a second call harmless, so a test may close early and leave the
        // destructor nothing to do.
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
    bool m_bConnected = false;
    bool m_bReset = false;
};

// The length field is taken as given and not computed from body, so a test can announce a length
// that differs from what follows.
inline std::vector<uint8_t> Message(uint8_t cls, uint8_t subtype, uint32_t length,
                                    const std::vector<uint8_t>& body, uint8_t eye = 0) {
    auto head = EncodeHeader({STREAM_IMAGE, cls, subtype, eye, length});
    std::vector<uint8_t> bytes(kHeaderSize + body.size());
    std::copy(head.begin(), head.end(), bytes.begin());
    std::copy(body.begin(), body.end(), bytes.begin() + kHeaderSize);
    return bytes;
}

inline std::vector<uint8_t> PatientMessage(const PatientInfo& patient) {
    auto body = EncodePatientInfo(patient);
    return Message(MSG_DATA, DATA_PATIENT_IN, kPatientMessageLength, {body.begin(), body.end()});
}

inline void PutValue(std::vector<uint8_t>& body, size_t offset, int32_t value) {
    // Shifting the unsigned form gives the two's complement bytes, lowest first: -250 becomes 06
    // FF FF FF. The body must reach at least four bytes past offset.
    auto u = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) {
        body[offset + i] = static_cast<uint8_t>(u >> (8 * i));
    }
}

// A-scan body whose value at byte offset o (o a multiple of 4 below 240) is
// o + base thousandths.
inline std::vector<uint8_t> AScanBody(uint8_t eye, int32_t base = 0) {
    std::vector<uint8_t> body(kAScanPayloadSize, 0);
    for (size_t offset = 0; offset < 240; offset += 4) {
        PutValue(body, offset, static_cast<int32_t>(offset) + base);
    }
    // The 60 values end at byte 239; byte 240 stays zero and the eye follows it.
    body[241] = eye;
    return body;
}

// IOL body whose value at byte offset o (o = 0, 4, ... 156 and 162, 166,
// ... 186) is o + base thousandths.
inline std::vector<uint8_t> IolBody(uint8_t eye, int32_t base = 0) {
    std::vector<uint8_t> body(kIolPayloadSize, 0);
    for (size_t offset = 0; offset < 160; offset += 4) {
        PutValue(body, offset, static_cast<int32_t>(offset) + base);
    }
    // The second run starts at 162, not 160, so these seven values are not aligned to 4. Bytes 160
    // and 161 stay zero.
    for (size_t offset = 162; offset <= 186; offset += 4) {
        PutValue(body, offset, static_cast<int32_t>(offset) + base);
    }
    body[260] = eye;
    return body;
}

inline std::vector<uint8_t> AScanMessage(uint8_t eye, int32_t base = 0) {
    return Message(MSG_DATA, DATA_ASCAN, kAScanMessageLength, AScanBody(eye, base));
}

inline std::vector<uint8_t> IolMessage(uint8_t eye, int32_t base = 0) {
    return Message(MSG_DATA, DATA_IOL, kIolMessageLength, IolBody(eye, base));
}

} // namespace devicelinktest
