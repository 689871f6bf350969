// dicom_test_peer: a storage peer on 127.0.0.1 that answers every C-STORE
// with a chosen status, or refuses the Ultrasound Image Storage context. It
// listens on a port of its own choosing, prints "port N" once it can be
// reached, serves the given number of associations and exits. Every C-STORE
// it receives is printed as "store <SOP instance UID> <transfer syntax UID>".
//
// usage: dicom_test_peer [--status 0xNNNN] [--no-storage] [--count N]

// clang-format off
#include "dcmtk/config/osconfig.h"
// clang-format on
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmnet/dstorscp.h"
#include "dcmtk/dcmnet/dul.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A peer nobody talks to must not outlive its test for long.
constexpr int kAcceptWaitMs = 60000;

class CStatusPeer : public DcmStorageSCP {
public:
    explicit CStatusPeer(Uint16 status) : m_nStatus(status) {}

protected:
    Uint16 checkAndProcessSTORERequest(const T_DIMSE_C_StoreRQ& request,
                                       DcmFileFormat& file) override {
        std::printf("store %s %s\n", request.AffectedSOPInstanceUID,
                    DcmXfer(file.getDataset()->getOriginalXfer()).getXferID());
        std::fflush(stdout);
        return m_nStatus;
    }
    OFBool stopAfterCurrentAssociation() override { return OFTrue; }

private:
    Uint16 m_nStatus;
};

int ListenOnLoopback(uint16_t& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 5) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    Uint16 status = STATUS_Success;
    bool storage = true;
    int count = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--status" && i + 1 < argc) {
            status = static_cast<Uint16>(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "--no-storage") {
            storage = false;
        } else if (arg == "--count" && i + 1 < argc) {
            count = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: dicom_test_peer [--status 0xNNNN] [--no-storage] "
                                 "[--count N]\n");
            return 2;
        }
    }

    // The listening socket is our own, so it is bound to the loopback
    // address alone; each accepted connection is handed to the toolkit.
    uint16_t port = 0;
    int listener = ListenOnLoopback(port);
    if (listener < 0) {
        std::perror("dicom_test_peer: listen");
        return 1;
    }
    std::printf("port %u\n", port);
    std::fflush(stdout);

    for (int served = 0; served < count; ++served) {
        pollfd pfd{listener, POLLIN, 0};
        if (poll(&pfd, 1, kAcceptWaitMs) <= 0) {
            return 1;
        }
        int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            return 1;
        }
        dcmExternalSocketHandle.set(connection);
        CStatusPeer peer(status);
        peer.setPort(0);
        peer.setAETitle("ANY-SCP");
        if (storage) {
            OFList<OFString> syntaxes;
            syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
            peer.addPresentationContext(UID_UltrasoundImageStorage, syntaxes);
        }
        OFCondition cond = peer.listen();
        dcmExternalSocketHandle.set(-1);
        if (cond.bad() && cond != NET_EC_StopAfterAssociation) {
            std::fprintf(stderr, "dicom_test_peer: %s\n", cond.text());
        }
    }
    close(listener);
    return 0;
}
