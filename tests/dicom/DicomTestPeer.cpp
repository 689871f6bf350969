// dicom_test_peer: a storage peer on 127.0.0.1 that answers every C-STORE
// with a chosen status, or refuses the Ultrasound Image Storage context. It
// listens on a port of its own choosing, prints "port N" once it can be
// reached, serves the given number of associations and exits. Every C-STORE
// it receives is printed as "store <SOP instance UID> <transfer syntax UID>".
// --stall takes the C-STORE and never answers it (a PACS that hangs);
// --reject WHY rejects every association that proposes storage, and
// answers verification, as a busy or refusing PACS does: WHY is
// "transient" (rejected-transient), "limit" (rejected-permanent, local limit
// exceeded) or "permanent" (rejected-permanent, no reason); each rejection
// is printed as "rejected".
//
// usage: dicom_test_peer [--status 0xNNNN] [--no-storage] [--stall]
//                        [--reject transient|limit|permanent] [--count N]

// clang-format off
#include "dcmtk/config/osconfig.h"
// clang-format on
#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmnet/assoc.h"
#include "dcmtk/dcmnet/dimse.h"
#include "dcmtk/dcmnet/dstorscp.h"
#include "dcmtk/dcmnet/dul.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A peer nobody talks to must not outlive its test for long.
constexpr int kAcceptWaitMs = 60000;

class CStatusPeer : public DcmStorageSCP {
public:
    CStatusPeer(Uint16 status, bool stall) : m_nStatus(status), m_bStall(stall) {}

protected:
    Uint16 checkAndProcessSTORERequest(const T_DIMSE_C_StoreRQ& request,
                                       DcmFileFormat& file) override {
        std::printf("store %s %s\n", request.AffectedSOPInstanceUID,
                    DcmXfer(file.getDataset()->getOriginalXfer()).getXferID());
        std::fflush(stdout);
        if (m_bStall) {
            // Until the test stops the peer.
            std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptWaitMs));
        }
        return m_nStatus;
    }
    OFBool stopAfterCurrentAssociation() override { return OFTrue; }

private:
    Uint16 m_nStatus;
    bool m_bStall;
};

bool ProposesStorage(T_ASC_Parameters* params) {
    for (int i = 0; i < ASC_countPresentationContexts(params); ++i) {
        T_ASC_PresentationContext context;
        if (ASC_getPresentationContext(params, i, &context).good() &&
            std::strcmp(context.abstractSyntax, UID_UltrasoundImageStorage) == 0) {
            return true;
        }
    }
    return false;
}

// One association on the connected socket set as the toolkit's external
// handle: rejected with `reject` when it proposes storage, else verification
// answered until the peer releases.
void ServeOrReject(const T_ASC_RejectParameters& reject) {
    T_ASC_Network* net = nullptr;
    if (ASC_initializeNetwork(NET_ACCEPTOR, 0, 30, &net).bad()) {
        return;
    }
    T_ASC_Association* assoc = nullptr;
    if (ASC_receiveAssociation(net, &assoc, ASC_DEFAULTMAXPDU).good()) {
        if (ProposesStorage(assoc->params)) {
            ASC_rejectAssociation(assoc, &reject);
            std::printf("rejected\n");
            std::fflush(stdout);
        } else {
            const char* abstract[] = {UID_VerificationSOPClass};
            const char* syntaxes[] = {UID_LittleEndianImplicitTransferSyntax};
            ASC_acceptContextsWithPreferredTransferSyntaxes(assoc->params, abstract, 1, syntaxes,
                                                            1);
            if (ASC_acknowledgeAssociation(assoc).good()) {
                while (true) {
                    T_DIMSE_Message message{};
                    T_ASC_PresentationContextID presId = 0;
                    OFCondition cond =
                        DIMSE_receiveCommand(assoc, DIMSE_BLOCKING, 0, &presId, &message, nullptr);
                    if (cond.good() && message.CommandField == DIMSE_C_ECHO_RQ) {
                        DIMSE_sendEchoResponse(assoc, presId, &message.msg.CEchoRQ, STATUS_Success,
                                               nullptr);
                        continue;
                    }
                    if (cond == DUL_PEERREQUESTEDRELEASE) {
                        ASC_acknowledgeRelease(assoc);
                    }
                    break;
                }
            }
        }
    }
    if (assoc != nullptr) {
        ASC_dropSCPAssociation(assoc);
        ASC_destroyAssociation(&assoc);
    }
    ASC_dropNetwork(&net);
}

std::optional<T_ASC_RejectParameters> RejectionOf(const std::string& why) {
    if (why == "transient") {
        return T_ASC_RejectParameters{ASC_RESULT_REJECTEDTRANSIENT, ASC_SOURCE_SERVICEUSER,
                                      ASC_REASON_SU_NOREASON};
    }
    if (why == "limit") {
        return T_ASC_RejectParameters{ASC_RESULT_REJECTEDPERMANENT,
                                      ASC_SOURCE_SERVICEPROVIDER_PRESENTATION_RELATED,
                                      ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED};
    }
    if (why == "permanent") {
        return T_ASC_RejectParameters{ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER,
                                      ASC_REASON_SU_NOREASON};
    }
    return std::nullopt;
}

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
    bool stall = false;
    std::optional<T_ASC_RejectParameters> reject;
    int count = 1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--status" && i + 1 < argc) {
            status = static_cast<Uint16>(std::strtoul(argv[++i], nullptr, 0));
        } else if (arg == "--no-storage") {
            storage = false;
        } else if (arg == "--stall") {
            stall = true;
        } else if (arg == "--reject" && i + 1 < argc && (reject = RejectionOf(argv[i + 1]))) {
            ++i;
        } else if (arg == "--count" && i + 1 < argc) {
            count = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: dicom_test_peer [--status 0xNNNN] [--no-storage] "
                                 "[--stall] [--reject transient|limit|permanent] "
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
        if (reject) {
            ServeOrReject(*reject);
            dcmExternalSocketHandle.set(-1);
            continue;
        }
        CStatusPeer peer(status, stall);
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
