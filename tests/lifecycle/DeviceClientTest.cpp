#include "devicelink/DeviceClient.h"

#include "lifecycle/PatientListener.h"
#include "support/TestSupport.h"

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
        CDeviceClient client;
        client.Send({"ZHANG", "0", "42", "ID-7"}, [&](bool sent) { outcome.set_value(sent); });
    }
    EXPECT_TRUE(outcome.get_future().get());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return listener.Messages().size() == 1; }));
    const std::vector<uint8_t> message = listener.Messages()[0];
    ASSERT_EQ(message.size(), 55u);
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
    for (const auto& message : listener.Messages()) {
        EXPECT_EQ(message.size(), 55u);
    }
}

TEST(DeviceClient, RefusedConnectionReportsFailureWithoutWaiting) {
    uint16_t closedPort = 0;
    {
        CPatientListener gone;
        closedPort = gone.Port();
    }
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendPatientMessage(Loopback(closedPort), {"A", "0", "1", "1"}, 3000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// A scanner that takes no connection: a listener whose queue is full lets
// further handshakes go unanswered, as a switched-off peer does.
TEST(DeviceClient, UnansweredConnectGivesUpAtTheTimeLimit) {
    CPatientListener full(0);
    int queued[4];
    for (int& fd : queued) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(full.Port());
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    auto start = std::chrono::steady_clock::now();
    const bool sent = SendPatientMessage(Loopback(full.Port()), {"A", "0", "1", "1"}, 300ms);
    const auto took = std::chrono::steady_clock::now() - start;
    for (int fd : queued) {
        close(fd);
    }
    if (sent) {
        GTEST_SKIP() << "this kernel answered a handshake beyond the listen queue";
    }
    EXPECT_LT(took, 2s);
}

} // namespace
