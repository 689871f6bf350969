/*
 * Sends patient messages over real loopback connections to a listener that plays the scanner, and
 * checks their bytes, their number and the time limits. CDeviceClient takes its target from
 * SetScannerAddress, whereas SendPatientMessage is handed the address directly. Either way the
 * listener has to exist first, because its port is part of the address.
 */
#include "devicelink/DeviceClient.h"

#include "lifecycle/PatientListener.h"
#include "support/TestSupport.h"

#include <cerrno>
#include <cstring>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using lifecycletest::CPatientListener;

ScannerAddress Loopback(uint16_t port) {
    return ScannerAddress{{127, 0, 0, 1}, port};
}

TEST(DeviceClient, SendsTheFiftyFiveByteMessageToTheScannerAddress) {
    CPatientListener listener;
    listener.Start();
    SetScannerAddress(Loopback(listener.Port()));
    std::promise<bool> outcome;
    {
        // The client is destroyed before the outcome is read, so a send still under way has to
        // finish and report instead of being dropped.
        CDeviceClient client;
        client.Send({"ZHANG", "0", "42", "ID-7"}, [&](bool sent) { outcome.set_value(sent); });
    }
    EXPECT_TRUE(outcome.get_future().get());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return listener.Messages().size() == 1; }));
    const std::vector<uint8_t> message = listener.Messages()[0];
    ASSERT_EQ(message.size(), 55u);
    // The 55 is the size of the whole message: 8 header bytes and 47 bytes of payload.
    const uint8_t header[] = {2, 1, 12, 0, 55, 0, 0, 0};
    EXPECT_EQ(std::memcmp(message.data(), header, sizeof header), 0);
    std::vector<uint8_t> body(message.begin() + 8, message.end());
    PatientInfo decoded = DecodePatientPayload(body.data(), body.size());
    EXPECT_EQ(decoded, (PatientInfo{"ZHANG", "0", "42", "ID-7"}));
}

TEST(DeviceClient, NameOfThirtyBytesIsCutToTwenty) {
    auto message = BuildPatientMessage({std::string(30, 'N'), "1", "7", "X"});
    PatientInfo decoded = DecodePatientPayload(message.data() + 8, 47);
    EXPECT_EQ(decoded.strName, std::string(20, 'N'));
    EXPECT_EQ(decoded.strSex, "1");
}

TEST(DeviceClient, EverySendUsesItsOwnConnection) {
    CPatientListener listener;
    listener.Start();
    SetScannerAddress(Loopback(listener.Port()));
    CDeviceClient client;
    client.Send({"A", "0", "1", "1"});
    client.Send({"B", "1", "2", "2"});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return listener.Messages().size() == 2; }));
    // Sizes alone are compared, so the test holds whichever message arrives first.
    for (const auto& message : listener.Messages()) {
        EXPECT_EQ(message.size(), 55u);
    }
}

TEST(DeviceClient, RefusedConnectionReportsFailureWithoutWaiting) {
    uint16_t closedPort = 0;
    {
        CPatientListener gone;
        // The port outlives its listener: it was free to bind a moment ago, and now nobody listens
        // there, so a connect is refused.
        closedPort = gone.Port();
    }
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendPatientMessage(Loopback(closedPort), {"A", "0", "1", "1"}, 3000ms));
    // 2 s lies below the 3 s limit passed in, so waiting the limit out would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// A scanner that takes no connection: Linux drops the handshake of a
// listener whose accept queue is full, as a switched-off peer never answers.
// The queue is filled until a handshake of our own is seen to go unanswered,
// so the connect under test cannot be answered either, whatever the queue
// length the kernel allows.
TEST(DeviceClient, UnansweredConnectGivesUpAtTheTimeLimit) {
    CPatientListener full(0);
    std::vector<int> queued;
    bool stuck = false;
    while (!stuck && queued.size() < 64) {
        // Non-blocking, so that an unanswered handshake shows up in poll below instead of holding
        // up connect.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        queued.push_back(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(full.Port());
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            continue;
        }
        ASSERT_EQ(errno, EINPROGRESS);
        // On the loopback an answered handshake completes at once.
        pollfd waiting{fd, POLLOUT, 0};
        stuck = poll(&waiting, 1, 500) == 0;
    }
    ASSERT_TRUE(stuck) << "the listener's queue never filled";
    auto start = std::chrono::steady_clock::now();
    const bool sent = SendPatientMessage(Loopback(full.Port()), {"A", "0", "1", "1"}, 300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    // Closed only after the timed send, since these sockets are what keeps the queue full.
    for (int fd : queued) {
        close(fd);
    }
    EXPECT_FALSE(sent);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 2s);
}

} // namespace
