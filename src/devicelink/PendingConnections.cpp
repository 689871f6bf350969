#include "devicelink/PendingConnections.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

CPendingConnections::CPendingConnections(int listenFd, std::chrono::milliseconds idleLimit,
                                         Admit admit, size_t maxPending)
    : m_listenFd(listenFd), m_idleLimit(std::max(idleLimit, std::chrono::milliseconds(1))),
      m_admit(std::move(admit)), m_maxPending(std::max<size_t>(maxPending, 1)) {
    // Accepting runs until the queue is empty; a peer that gives up between
    // poll and accept must not leave the thread blocked in accept.
    int flags = fcntl(m_listenFd, F_GETFL);
    if (flags >= 0) {
        fcntl(m_listenFd, F_SETFL, flags | O_NONBLOCK);
    }
}

CPendingConnections::~CPendingConnections() {
    for (const Pending& pending : m_pending) {
        close(pending.fd);
    }
}

bool CPendingConnections::AcceptWaiting() {
    while (true) {
        Pending pending{};
        socklen_t peerLen = sizeof pending.peer;
        pending.fd =
            accept4(m_listenFd, reinterpret_cast<sockaddr*>(&pending.peer), &peerLen, SOCK_CLOEXEC);
        if (pending.fd < 0) {
            // A peer that gave up before being accepted is no reason to stop
            // serving the next one.
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ||
                   errno == ECONNABORTED;
        }
        if (!m_admit(pending.peer)) {
            // Reset, not closed: the sender learns that nothing was taken,
            // whether or not its bytes had arrived.
            linger reset{1, 0};
            setsockopt(pending.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            close(pending.fd);
            continue;
        }
        pending.since = std::chrono::steady_clock::now();
        if (m_pending.size() >= m_maxPending) {
            close(m_pending.front().fd);
            m_pending.pop_front();
        }
        m_pending.push_back(pending);
    }
}

void CPendingConnections::DropIdle(std::chrono::steady_clock::time_point now) {
    std::erase_if(m_pending, [&](const Pending& pending) {
        if (now - pending.since < m_idleLimit) {
            return false;
        }
        close(pending.fd);
        return true;
    });
}

int CPendingConnections::Next(sockaddr_in& peer) {
    std::vector<pollfd> fds;
    while (true) {
        fds.assign(1, pollfd{m_listenFd, POLLIN, 0});
        for (const Pending& pending : m_pending) {
            fds.push_back(pollfd{pending.fd, POLLIN, 0});
        }
        int timeout = -1;
        if (!m_pending.empty()) {
            auto left = m_pending.front().since + m_idleLimit - std::chrono::steady_clock::now();
            timeout = static_cast<int>(std::clamp<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0, 60000));
        }
        int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            return -1;
        }
        // The oldest connection with something to read goes first.
        for (size_t i = 1; ready > 0 && i < fds.size(); ++i) {
            if (fds[i].revents != 0) {
                Pending chosen = m_pending[i - 1];
                m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i - 1));
                peer = chosen.peer;
                return chosen.fd;
            }
        }
        if (ready > 0 && fds[0].revents != 0 && !AcceptWaiting()) {
            return -1;
        }
        DropIdle(std::chrono::steady_clock::now());
    }
}
