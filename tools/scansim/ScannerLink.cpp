#include "ScannerLink.h"

#include "devicelink/DeviceConnection.h"
#include "devicelink/DeviceMessage.h"
#include "devicelink/ScannerState.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr uint32_t kMaxListenBody = 64 * 1024;

bool MakeAddress(const std::string& host, uint16_t port, sockaddr_in& address, std::string& error) {
    auto ip = ParseDottedAddress(host);
    if (!ip) {
        error = "not a dotted IPv4 address: " + host;
        return false;
    }
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    std::memcpy(&address.sin_addr, ip->data(), 4);
    return true;
}

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

bool SendMessage(const std::string& host, uint16_t port, const std::string& from,
                 const std::vector<uint8_t>& message, int waitSeconds, std::string& error) {
    sockaddr_in address{};
    sockaddr_in local{};
    if (!MakeAddress(host, port, address, error) ||
        (!from.empty() && !MakeAddress(from, 0, local, error))) {
        return false;
    }
    CDeviceConnection connection(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connection.Fd() < 0) {
        error = SystemError("socket");
        return false;
    }
    if (!from.empty() &&
        bind(connection.Fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = SystemError("bind " + from);
        return false;
    }
    if (connect(connection.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
        0) {
        error = SystemError("connect to " + host + ":" + std::to_string(port));
        return false;
    }
    size_t sent = 0;
    while (sent < message.size()) {
        ssize_t n =
            send(connection.Fd(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = SystemError("send");
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    shutdown(connection.Fd(), SHUT_WR);
    if (waitSeconds > 0) {
        connection.SetReadTimeout(std::chrono::seconds(waitSeconds));
        uint8_t piece[256];
        long n = 0;
        while ((n = connection.ReadSome(piece, sizeof piece)) > 0) {
        }
        // A reset means the message was not taken: the workstation refused
        // this sender (AllowedScanners) or its stack dropped the connection
        // (for example a full backlog).
        if (n < 0 && errno == ECONNRESET) {
            error = "the workstation refused the connection (reset): nothing was taken; is this "
                    "address in its [Network] AllowedScanners?";
            return false;
        }
    }
    return true;
}

bool ListenAsScanner(const std::string& host, uint16_t port, int count,
                     const std::function<void(uint16_t)>& onListening,
                     const std::function<void(const std::vector<uint8_t>&)>& onMessage,
                     std::string& error) {
    sockaddr_in address{};
    if (!MakeAddress(host, port, address, error)) {
        return false;
    }
    CDeviceConnection listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.Fd() < 0) {
        error = SystemError("socket");
        return false;
    }
    if (bind(listener.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = SystemError("bind " + host + ":" + std::to_string(port));
        return false;
    }
    if (listen(listener.Fd(), 5) != 0) {
        error = SystemError("listen");
        return false;
    }
    sockaddr_in bound{};
    socklen_t boundLen = sizeof bound;
    getsockname(listener.Fd(), reinterpret_cast<sockaddr*>(&bound), &boundLen);
    onListening(ntohs(bound.sin_port));

    for (int seen = 0; count == 0 || seen < count;) {
        int fd = accept4(listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            error = SystemError("accept");
            return false;
        }
        CDeviceConnection connection(fd);
        connection.SetReadTimeout(std::chrono::seconds(10));
        std::vector<uint8_t> message(kHeaderSize);
        DeviceMessageHeader header;
        if (!connection.ReadExact(message.data(), kHeaderSize) ||
            !DecodeHeader(message.data(), kHeaderSize, header) ||
            header.nTotalLength < kHeaderSize) {
            continue;
        }
        uint32_t body =
            std::min(header.nTotalLength - static_cast<uint32_t>(kHeaderSize), kMaxListenBody);
        message.resize(kHeaderSize + body);
        if (!connection.ReadExact(message.data() + kHeaderSize, body)) {
            continue;
        }
        onMessage(message);
        ++seen;
    }
    return true;
}
