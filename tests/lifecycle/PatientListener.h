/*
 * Takes loopback TCP connections one after another on a background thread and stores the bytes of
 * each as one message. The constructor already binds and listens, so Port() can be used and
 * clients can connect before Start() launches the accepting loop. Messages() copies the results
 * under the mutex that the thread also takes to append them. The destructor ends the thread before
 * it closes the listening socket.
 */
#pragma once
// The scanner's side of a patient hand-over for tests: listens on
// 127.0.0.1 (port 0, read back) and collects the bytes of every connection
// it accepts, each until the sender closes.

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lifecycletest {

class CPatientListener {
public:
    explicit CPatientListener(int backlog = 5) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_fd, backlog);
        socklen_t len = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &len);
        m_nPort = ntohs(address.sin_port);
    }
    ~CPatientListener() {
        // The thread still polls m_fd, so the order is flag, join, close. The join also waits for
        // a connection being read, until its sender closes or stays quiet for five seconds.
        m_bStop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        close(m_fd);
    }

    uint16_t Port() const { return m_nPort; }

    // Accepts and reads connections on a thread of its own until destroyed.
    void Start() {
        m_thread = std::thread([this] {
            while (!m_bStop) {
                pollfd waiting{m_fd, POLLIN, 0};
                // The 20 ms timeout bounds how long an idle loop takes to notice m_bStop.
                if (poll(&waiting, 1, 20) <= 0) {
                    continue;
                }
                int conn = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (conn < 0) {
                    continue;
                }
                std::vector<uint8_t> bytes;
                uint8_t buffer[256];
                for (;;) {
                    pollfd data{conn, POLLIN, 0};
                    // Five seconds of silence end the message too, keeping the bytes read so far.
                    if (poll(&data, 1, 5000) <= 0) {
                        break;
                    }
                    ssize_t n = recv(conn, buffer, sizeof buffer, 0);
                    if (n <= 0) {
                        break;
                    }
                    bytes.insert(bytes.end(), buffer, buffer + n);
                }
                close(conn);
                // Appended only once its connection is finished; a connection that sent nothing
                // adds an empty vector.
                std::lock_guard lock(m_mutex);
                m_messages.push_back(std::move(bytes));
            }
        });
    }

    std::vector<std::vector<uint8_t>> Messages() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    int m_fd = -1;
    uint16_t m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_messages;
};

} // namespace lifecycletest
