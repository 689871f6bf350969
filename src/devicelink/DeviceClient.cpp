#include "devicelink/DeviceClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Sending 55 bytes never takes long; a peer that stops reading must not keep
// the thread either.
constexpr std::chrono::milliseconds kSendTimeout{5000};

class CSocket {
public:
    CSocket() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~CSocket() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

bool ConnectWithin(int fd, const sockaddr_in& address, std::chrono::milliseconds timeout) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        return false;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            return false;
        }
        pollfd waiting{fd, POLLOUT, 0};
        int ready = 0;
        do {
            ready = poll(&waiting, 1, static_cast<int>(timeout.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            return false;
        }
        int error = 0;
        socklen_t len = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
            return false;
        }
    }
    return fcntl(fd, F_SETFL, flags) == 0;
}

} // namespace

std::array<uint8_t, kPatientMessageLength> BuildPatientMessage(const PatientInfo& patient) {
    DeviceMessageHeader header;
    header.nStreamKind = 2;
    header.nClass = MSG_DATA;
    header.nSubtype = DATA_PATIENT_OUT;
    header.nEye = 0;
    header.nTotalLength = kPatientMessageLength;
    std::array<uint8_t, kPatientMessageLength> message{};
    const auto head = EncodeHeader(header);
    const auto body = EncodePatientInfo(patient);
    std::memcpy(message.data(), head.data(), head.size());
    std::memcpy(message.data() + head.size(), body.data(), body.size());
    return message;
}

bool SendPatientMessage(const ScannerAddress& address, const PatientInfo& patient,
                        std::chrono::milliseconds connectTimeout) {
    CSocket sock;
    if (sock.Fd() < 0) {
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(address.port);
    std::memcpy(&peer.sin_addr.s_addr, address.ip.data(), 4);
    if (!ConnectWithin(sock.Fd(), peer, connectTimeout)) {
        return false;
    }
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(kSendTimeout.count() / 1000);
    setsockopt(sock.Fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    const auto message = BuildPatientMessage(patient);
    size_t sent = 0;
    while (sent < message.size()) {
        ssize_t n = send(sock.Fd(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    shutdown(sock.Fd(), SHUT_WR);
    return true;
}

CDeviceClient::~CDeviceClient() {
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (Worker& worker : workers) {
        worker.thread.join();
    }
}

void CDeviceClient::Send(const PatientInfo& patient, std::function<void(bool)> done) {
    JoinFinished();
    const ScannerAddress address = GetScannerAddress();
    std::lock_guard lock(m_mutex);
    Worker& worker = m_workers.emplace_back();
    worker.thread = std::thread(&CDeviceClient::SendPatientThread, this, &worker, address, patient,
                                std::move(done));
}

void CDeviceClient::SendPatientThread(Worker* worker, ScannerAddress address, PatientInfo patient,
                                      std::function<void(bool)> done) {
    const bool sent = SendPatientMessage(address, patient, kConnectTimeout);
    if (done) {
        done(sent);
    }
    std::lock_guard lock(m_mutex);
    worker->bFinished = true;
}

void CDeviceClient::JoinFinished() {
    std::list<Worker> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            auto next = std::next(it);
            if (it->bFinished) {
                finished.splice(finished.end(), m_workers, it);
            }
            it = next;
        }
    }
    for (Worker& worker : finished) {
        worker.thread.join();
    }
}
