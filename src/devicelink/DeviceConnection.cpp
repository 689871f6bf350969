#include "devicelink/DeviceConnection.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

CDeviceConnection::~CDeviceConnection() {
    Close();
}

bool CDeviceConnection::SetReadTimeout(std::chrono::milliseconds timeout) {
    auto ms = std::max<long long>(timeout.count(), 1);
    m_readTimeout = std::chrono::milliseconds(ms);
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

long CDeviceConnection::ReadSome(void* buffer, size_t max) {
    while (true) {
        if (m_deadline) {
            // Whichever comes first: the deadline or the read timeout.
            const auto left =
                std::min(m_readTimeout, std::chrono::ceil<std::chrono::milliseconds>(
                                            *m_deadline - std::chrono::steady_clock::now()));
            pollfd ready{m_fd, POLLIN, 0};
            const int polled =
                left.count() > 0
                    ? poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)))
                    : 0;
            if (polled < 0 && errno == EINTR) {
                continue;
            }
            if (polled <= 0) {
                return -1;
            }
        }
        ssize_t n = recv(m_fd, buffer, max, 0);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

bool CDeviceConnection::ReadExact(void* buffer, size_t size) {
    auto* p = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        long n = ReadSome(p + done, size - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool CDeviceConnection::Discard(uint64_t count) {
    uint8_t piece[1024];
    while (count > 0) {
        long n = ReadSome(piece, static_cast<size_t>(std::min<uint64_t>(count, sizeof piece)));
        if (n <= 0) {
            return false;
        }
        count -= static_cast<uint64_t>(n);
    }
    return true;
}

void CDeviceConnection::Close() {
    if (m_fd >= 0) {
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        m_fd = -1;
    }
}
