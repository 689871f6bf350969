#include "devicelink/PrintReceiver.h"

#include "app/AnsiText.h"
#include "app/IniFile.h"
#include "app/QuarnApp.h"
#include "devicelink/BiometryRecord.h"
#include "devicelink/DeviceConnection.h"
#include "devicelink/ReceiverEvents.h"
#include "devicelink/ScannerState.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int kListenBacklog = 5;

} // namespace

DataBodyPlan PlanDataBody(const DeviceMessageHeader& header) {
    DataBodyPlan plan;
    if (header.nTotalLength < kHeaderSize) {
        return plan;
    }
    uint64_t body = header.nTotalLength - kHeaderSize;
    if (body > kMaxDataBody) {
        return plan;
    }
    size_t buffer = header.nSubtype == DATA_PATIENT_IN ? kPatientBodyBuffer : kDataBodyBuffer;
    plan.bAccept = true;
    plan.nKeep = static_cast<size_t>(std::min<uint64_t>(body, buffer));
    plan.nDiscard = body - plan.nKeep;
    return plan;
}

CPrintReceiver::CPrintReceiver(IReceiverEvents& events)
    : m_events(events), m_settings(ProcessReceptionSettings()), m_nLanguage(m_settings.nLanguage) {
    m_streams.SetOutbox(&m_outbox);
}

void CPrintReceiver::SetReceptionSettings(const ReceptionSettings& settings) {
    // A new peer reaches every waiting object and is verified again.
    m_outbox.SetPeer(settings.strDicomPeer);
    std::lock_guard lock(m_settingsMutex);
    m_settings = settings;
}

ReceptionSettings CPrintReceiver::GetReceptionSettings() const {
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

CPrintReceiver::~CPrintReceiver() {
    CloseAndJoin();
}

bool CPrintReceiver::InitWinsock() {
    m_nLanguage = GetReceptionSettings().nLanguage;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 && (errno == EAFNOSUPPORT || errno == EPROTONOSUPPORT)) {
        ShowStatus(Msg::WinsockInitFailed);
        return false;
    }
    if (fd >= 0) {
        close(fd);
    }
    return true;
}

bool CPrintReceiver::StartServer() {
    CIniFile ini(theApp.ConfigPath());
    m_nPort = static_cast<uint16_t>(ini.ReadInt("Network", "port", 0));
    std::string scannerIp = ini.ReadString("Network", "IP", "192.168.0.251");
    // The scanner is on the wire, so every interface listens unless the
    // configuration narrows it (tests and demos use 127.0.0.1).
    std::string listenIp = ini.ReadString("Network", "ListenAddress", "0.0.0.0");

    CloseAndJoin();
    m_nLanguage = GetReceptionSettings().nLanguage;
    m_outbox.Start((std::filesystem::path(theApp.m_strAppDir) / "Outbox").string(),
                   GetReceptionSettings().strDicomPeer);

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ShowStatus(Msg::CreateSocketFailed);
        return false;
    }

    ScannerAddress scanner = GetScannerAddress();
    if (auto ip = ParseDottedAddress(scannerIp)) {
        scanner.ip = *ip;
    }
    scanner.port = m_nPort;
    SetScannerAddress(scanner);

    // No SO_REUSEADDR: a second workstation on the same port must fail here.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(m_nPort);
    auto bindIp = ParseDottedAddress(listenIp);
    if (bindIp) {
        std::memcpy(&local.sin_addr, bindIp->data(), 4);
    }
    if (!bindIp || bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return false;
    }
    if (listen(fd, kListenBacklog) != 0) {
        ShowStatus(Msg::ListenFailed);
        close(fd);
        return false;
    }
    sockaddr_in bound{};
    socklen_t boundLen = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLen);

    m_sockListen = fd;
    m_bStopping = false;
    try {
        m_thread = std::thread(&CPrintReceiver::AcceptThread, this);
    } catch (const std::system_error&) {
        close(m_sockListen);
        m_sockListen = -1;
        return false;
    }
    m_nBoundPort = ntohs(bound.sin_port);
    return true;
}

void CPrintReceiver::StopServer() {
    CIniFile(theApp.ConfigPath())
        .WriteString("Network", "IP", DottedAddress(GetScannerAddress().ip));
    CloseAndJoin();
    m_outbox.Stop();
}

void CPrintReceiver::CloseAndJoin() {
    m_bStopping = true;
    {
        std::lock_guard lock(m_connMutex);
        if (m_nConnFd >= 0) {
            shutdown(m_nConnFd, SHUT_RDWR);
        }
    }
    // Shutting the listening socket down wakes the blocked accept; closing
    // it alone would not on Linux.
    if (m_sockListen >= 0) {
        shutdown(m_sockListen, SHUT_RDWR);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_sockListen >= 0) {
        close(m_sockListen);
        m_sockListen = -1;
    }
    m_nBoundPort = 0;
}

void CPrintReceiver::SetReadTimeout(std::chrono::milliseconds timeout) {
    m_nReadTimeoutMs = timeout.count();
}

PatientInfo CPrintReceiver::GetPatientInfo() const {
    std::lock_guard lock(ScannerStateMutex());
    return {m_strPatName, m_strPatSex, m_strPatAge, m_strPatID};
}

void CPrintReceiver::SetPatientInfo(const PatientInfo& patient) {
    std::lock_guard lock(ScannerStateMutex());
    m_strPatName = patient.strName;
    m_strPatSex = patient.strSex;
    m_strPatAge = patient.strAge;
    m_strPatID = patient.strID;
}

void CPrintReceiver::AcceptThread() {
    while (true) {
        sockaddr_in peer{};
        socklen_t peerLen = sizeof peer;
        int fd = accept4(m_sockListen, reinterpret_cast<sockaddr*>(&peer), &peerLen, SOCK_CLOEXEC);
        if (fd < 0) {
            // A peer that gave up before being accepted is no reason to stop
            // serving the next one.
            if ((errno == EINTR || errno == ECONNABORTED) && !m_bStopping) {
                continue;
            }
            return;
        }
        CDeviceConnection connection(fd);
        {
            std::lock_guard lock(m_connMutex);
            if (m_bStopping) {
                return;
            }
            m_nConnFd = fd;
        }
        ScannerAddress scanner;
        std::memcpy(scanner.ip.data(), &peer.sin_addr, 4);
        scanner.port = m_nPort;
        SetScannerAddress(scanner);

        // An exception would end the process from this thread; it ends only
        // the message instead.
        try {
            ReceptionSettings settings = GetReceptionSettings();
            m_nLanguage = settings.nLanguage;
            HandleConnection(connection, settings);
        } catch (const std::exception&) {
        }
        std::lock_guard lock(m_connMutex);
        m_nConnFd = -1;
        connection.Close();
    }
}

void CPrintReceiver::HandleConnection(CDeviceConnection& connection,
                                      const ReceptionSettings& settings) {
    connection.SetReadTimeout(std::chrono::milliseconds(m_nReadTimeoutMs.load()));
    uint8_t raw[kHeaderSize];
    DeviceMessageHeader header;
    if (!connection.ReadExact(raw, sizeof raw) || !DecodeHeader(raw, sizeof raw, header)) {
        return;
    }
    switch (header.nClass) {
    case MSG_STREAM:
        if (header.nTotalLength >= kHeaderSize) {
            ReceiveStream(connection, header, settings);
        }
        break;
    case MSG_DATA:
        ReceiveDataMessage(connection, header);
        break;
    default:
        ShowStatus(Msg::NoImageFile);
        break;
    }
}

void CPrintReceiver::ReceiveDataMessage(CDeviceConnection& connection,
                                        const DeviceMessageHeader& header) {
    DataBodyPlan plan = PlanDataBody(header);
    uint8_t body[kDataBodyBuffer];
    if (!plan.bAccept || !connection.ReadExact(body, plan.nKeep) ||
        !connection.Discard(plan.nDiscard)) {
        return;
    }
    HandleDataMessage(header, body, plan.nKeep);
}

void CPrintReceiver::ReceiveStream(CDeviceConnection& connection, const DeviceMessageHeader& header,
                                   const ReceptionSettings& settings) {
    m_streams.ReceiveStream(
        connection, header, GetPatientInfo().strID, settings, [this](const ReceivedImage& image) {
            m_nReceiveKind = image.bAScan ? kReceiveAScanImage : kReceiveBScanImage;
            if (image.bAScan) {
                m_strAScanImagePath = image.strPath;
            }
        });
}

void CPrintReceiver::HandleDataMessage(const DeviceMessageHeader& header, const uint8_t* body,
                                       size_t len) {
    if (header.nSubtype == DATA_PATIENT_IN) {
        PatientInfo patient = DecodePatientInfo(body, len);
        SetPatientInfo(patient);
        m_events.PatientInfoReceived(patient);
    } else if (header.nSubtype == DATA_IOL && header.nTotalLength == kIolMessageLength) {
        m_nReceiveKind = kReceiveIolData;
        ApplyBiometry(body, len);
    } else if (header.nSubtype == DATA_ASCAN && header.nTotalLength == kAScanMessageLength) {
        m_nReceiveKind = kReceiveAScanData;
        ApplyBiometry(body, len);
    }
}

void CPrintReceiver::ApplyBiometry(const uint8_t* body, size_t len) {
    if (m_nReceiveKind == kReceiveAScanData) {
        ImagePathResult pathResult = ImagePathResult::Kept;
        auto record = DecodeAScanPayload(body, len, m_strAScanImagePath, &pathResult);
        if (!record) {
            return;
        }
        if (pathResult == ImagePathResult::TooLong) {
            ShowMessage(ImagePathTooLongText(m_strAScanImagePath, m_nLanguage));
        }
        BiometryTaken taken = TakeAScanRecord(*record);
        if (taken.bTaken) {
            m_events.AScanTaken(*record, taken.nEyeState, taken.bOtherEyeCleared);
        }
        if (m_events.CurrentReportKind() != kReportKindAType) {
            m_events.SelectReportKind(kReportKindAType);
        }
    } else if (m_nReceiveKind == kReceiveIolData) {
        auto record = DecodeIolPayload(body, len);
        if (!record) {
            return;
        }
        BiometryTaken taken = TakeIolRecord(*record);
        if (taken.bTaken) {
            m_events.IolTaken(*record, taken.nEyeState, taken.bOtherEyeCleared);
        }
        int kind = m_events.CurrentReportKind();
        if (kind != kReportKindAType && kind != kReportKindIol) {
            m_events.SelectReportKind(kReportKindIol);
        }
    }
}

void CPrintReceiver::ShowStatus(Msg id) {
    std::string text = BuiltInText(id, m_nLanguage);
    if (!text.empty()) {
        m_events.SetStatusText(text);
    }
}

void CPrintReceiver::ShowMessage(const std::string& text) {
    if (!text.empty()) {
        m_events.ShowMessageBox(text);
    }
}
