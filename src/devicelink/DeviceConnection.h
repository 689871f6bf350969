#pragma once
// One TCP connection of the device link, owned by the thread that reads it.
// Every read waits at most the read timeout, so a peer that stops sending
// cannot hold the reader for ever. Failures are returned as false or -1;
// the descriptor is shut down and closed on destruction.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

class CDeviceConnection {
public:
    explicit CDeviceConnection(int fd) : m_fd(fd) {}
    ~CDeviceConnection();
    CDeviceConnection(const CDeviceConnection&) = delete;
    CDeviceConnection& operator=(const CDeviceConnection&) = delete;

    int Fd() const { return m_fd; }

    // Limits each read to `timeout` (at least one millisecond).
    bool SetReadTimeout(std::chrono::milliseconds timeout);
    // Every read after `deadline` fails, and one in progress ends there: a
    // peer that sends a byte now and then cannot stretch a message for ever.
    void SetDeadline(std::chrono::steady_clock::time_point deadline) { m_deadline = deadline; }

    // Up to `max` bytes: the count read, 0 when the peer has closed, -1 on an
    // error or when the timeout passes with nothing read.
    long ReadSome(void* buffer, size_t max);
    // Exactly `size` bytes, or false (closed, error or timeout).
    bool ReadExact(void* buffer, size_t size);
    // Reads and drops `count` bytes in pieces, or false.
    bool Discard(uint64_t count);

    // Shuts the connection down in both directions and closes it.
    void Close();

private:
    int m_fd;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    std::chrono::milliseconds m_readTimeout{std::chrono::hours(24)};
};
