#pragma once
// The connections the receiver has accepted but not yet read. The accept
// thread takes every waiting connection off the listening socket at once and
// hands out the first one whose peer has sent something (or closed), so a
// crowd of peers that connect and say nothing cannot hold a scanner's
// message behind them: each of them is dropped once it has been silent for
// the read deadline. Messages are still handled one at a time. A peer the
// admission check turns away is closed as it is accepted. Owned and used by
// the accept thread only; closes what it still holds when destroyed.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <netinet/in.h>

class CPendingConnections {
public:
    using Admit = std::function<bool(const sockaddr_in& peer)>;

    // `idleLimit`: how long an accepted connection may stay silent.
    // `admit`: asked once per accepted connection; false closes it at once.
    // `maxPending`: above it the connection waiting longest is dropped.
    CPendingConnections(int listenFd, std::chrono::milliseconds idleLimit, Admit admit,
                        size_t maxPending = 256);
    ~CPendingConnections();
    CPendingConnections(const CPendingConnections&) = delete;
    CPendingConnections& operator=(const CPendingConnections&) = delete;

    // Blocks until an accepted connection has something to read and returns
    // it (blocking, close-on-exec) with its peer address; the caller owns it.
    // -1 once the listening socket fails or is shut down.
    int Next(sockaddr_in& peer);

    size_t Count() const { return m_pending.size(); }

private:
    struct Pending {
        int fd;
        sockaddr_in peer;
        std::chrono::steady_clock::time_point since;
    };

    // Accepts every connection waiting on the listening socket. False when
    // the socket no longer accepts.
    bool AcceptWaiting();
    void DropIdle(std::chrono::steady_clock::time_point now);

    int m_listenFd;
    std::chrono::milliseconds m_idleLimit;
    Admit m_admit;
    size_t m_maxPending;
    std::deque<Pending> m_pending;
};
