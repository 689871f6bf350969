/*
 * Opens one outgoing DICOM association over DCMTK and takes it down again when the session object
 * dies. Open sets up the network, describes the request, sends it and sorts a failure by the stage
 * it reached; a caller then asks ContextAccepted before it exchanges messages on the association.
 * With a cancel token, the sockets are made by a transport layer that registers them there, so a
 * cancel from another thread ends a blocked wait. The token must outlive the session.
 */
#include "dicom/AssociationSession.h"

#include "dcmtk/dcmdata/dcuid.h"
#include "dcmtk/dcmnet/dcmlayer.h"
#include "dcmtk/dcmnet/dcmtrans.h"
#include "dcmtk/dcmnet/dul.h"

#include <cctype>
#include <iostream>

bool IsPeerText(const std::string& peer) {
    // The last colon splits host and port, and one to five digits may follow it. With "host:104"
    // the colon is at 4 and 4 + 6 is not below the size 8, so it passes; "h:123456" has 1 + 6 < 8
    // and fails. Five digits also keep the sum below from overflowing.
    auto colon = peer.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == peer.size() ||
        colon + 6 < peer.size()) {
        return false;
    }
    unsigned long port = 0;
    for (size_t i = colon + 1; i < peer.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(peer[i]))) {
            return false;
        }
        port = port * 10 + static_cast<unsigned long>(peer[i] - '0');
    }
    return port >= 1 && port <= 65535;
}

namespace {

constexpr long kMaxReceivePdu = 16384;
// DICOM allows only odd context IDs from 1 to 255.
constexpr T_ASC_PresentationContextID kContextId = 1;

// A plain TCP connection that tells the cancel token which socket it uses,
// so that another thread can shut it down.
class CCancellableConnection : public DcmTCPConnection {
public:
    CCancellableConnection(DcmNativeSocketType socket, CDicomCancel& cancel)
        : DcmTCPConnection(socket), m_cancel(cancel) {
        // Attach shuts the socket down at once when the token is already cancelled, so a cancel
        // that came during the connect is not lost.
        m_cancel.Attach(socket);
    }
    // A base destructor cannot reach the overrides below, so the socket is detached here as well.
    // Repeating it does no harm, since Detach clears only the descriptor it is given.
    ~CCancellableConnection() override { m_cancel.Detach(getSocket()); }
    CCancellableConnection(const CCancellableConnection&) = delete;
    CCancellableConnection& operator=(const CCancellableConnection&) = delete;

    void close() override {
        // Detach comes before the close: a closed descriptor's number can be reused, and a late
        // Cancel would then shut down an unrelated socket.
        m_cancel.Detach(getSocket());
        DcmTCPConnection::close();
    }
    void closeTransportConnection() override {
        m_cancel.Detach(getSocket());
        DcmTCPConnection::closeTransportConnection();
    }

private:
    CDicomCancel& m_cancel;
};

} // namespace

// The toolkit hands a connected socket to the network's transport layer
// (when the association asks for a "secure" one); this layer wraps it as a
// cancellable plain connection.
class CCancellableLayer : public DcmTransportLayer {
public:
    explicit CCancellableLayer(CDicomCancel& cancel) : m_cancel(cancel) {}
    DcmTransportConnection* createConnection(DcmNativeSocketType socket, OFBool) override {
        return new CCancellableConnection(socket, m_cancel);
    }

private:
    CDicomCancel& m_cancel;
};

CAssociationSession::CAssociationSession(const char* who, CDicomCancel* cancel, int acseSeconds)
    : m_who(who), m_pCancel(cancel), m_nAcseSeconds(acseSeconds) {}

CAssociationSession::~CAssociationSession() {
    // Without m_bEstablished the request failed, so there is nothing to release and the object is
    // only destroyed below.
    if (m_assoc.pAssoc != nullptr && m_bEstablished) {
        if (m_assoc.bBroken) {
            ASC_abortAssociation(m_assoc.pAssoc);
        } else if (ASC_releaseAssociation(m_assoc.pAssoc).good()) {
            std::cout << m_who << "Release association success!" << std::endl;
        } else {
            ASC_abortAssociation(m_assoc.pAssoc);
        }
    }
    // A requested association owns its parameters.
    if (m_assoc.pAssoc != nullptr) {
        ASC_destroyAssociation(&m_assoc.pAssoc);
    } else if (m_params != nullptr) {
        ASC_destroyAssociationParameters(&m_params);
    }
    // Dropped after the association that runs on it; m_layer, being a member, is destroyed only
    // after this body.
    if (m_net != nullptr) {
        ASC_dropNetwork(&m_net);
    }
}

// Meant for one call per session: m_net and m_params are freed only by the destructor, and a
// second call would overwrite them.
bool CAssociationSession::Open(const std::string& callingAe, const std::string& calledAe,
                               const std::string& peer, const char* sopClass,
                               const std::vector<const char*>& syntaxes) {
    // The TCP connect is bounded separately from the negotiation; without
    // this an unreachable peer would hold its caller for minutes.
    dcmConnectionTimeout.set(CDicom::kConnectTimeoutSeconds);
    OFCondition cond = ASC_initializeNetwork(NET_REQUESTOR, 0, m_nAcseSeconds, &m_net);
    if (cond.good() && m_pCancel != nullptr) {
        m_layer = std::make_unique<CCancellableLayer>(*m_pCancel);
        // The 0 leaves ownership of the layer with m_layer.
        cond = ASC_setTransportLayer(m_net, m_layer.get(), 0);
    }
    if (cond.bad()) {
        m_strError = cond.text();
        m_failure = AssociationFailure::Setup;
        std::cout << m_who << "Initialize network fail (" << cond.text() << ")" << std::endl;
        return false;
    }
    std::cout << m_who << "Initialize network  success!" << std::endl;

    cond = ASC_createAssociationParameters(&m_params, kMaxReceivePdu);
    if (cond.good()) {
        ASC_setAPTitles(m_params, callingAe.c_str(),
                        calledAe.empty() ? kDefaultCalledAe : calledAe.c_str(), nullptr);
        cond = ASC_setPresentationAddresses(m_params, "localhost", peer.c_str());
    }
    std::vector<const char*> offered = syntaxes;
    if (offered.empty()) {
        offered.push_back(UID_LittleEndianImplicitTransferSyntax);
    }
    if (cond.good()) {
        cond = ASC_addPresentationContext(m_params, kContextId, sopClass, offered.data(),
                                          static_cast<int>(offered.size()));
    }
    if (cond.good() && m_layer) {
        // Asking for a "secure" connection only routes the socket through m_layer; the traffic
        // stays plain TCP.
        cond = ASC_setTransportLayerType(m_params, OFTrue);
    }
    std::cout << m_who << "Is requesting DICOM association..." << std::endl;
    // m_failure is set ahead of each stage's outcome: a bad condition from above or a bad peer
    // text stays Setup.
    m_failure = AssociationFailure::Setup;
    if (cond.good() && !IsPeerText(peer)) {
        cond = makeOFCondition(0, 1, OF_error, "peer is not address:port");
    }
    if (cond.good() && m_pCancel != nullptr && m_pCancel->Cancelled()) {
        cond = makeOFCondition(0, 2, OF_error, "cancelled");
        m_failure = AssociationFailure::Cancelled;
    }
    if (cond.good()) {
        cond = ASC_requestAssociation(m_net, m_params, &m_assoc.pAssoc);
        // Provisional as well: a failed request counts as NoAnswer unless a branch below knows
        // better, and success resets it to None.
        m_failure = AssociationFailure::NoAnswer;
    }
    if (cond.bad()) {
        m_strError = cond.text();
        if (cond == DUL_ASSOCIATIONREJECTED) {
            m_failure = AssociationFailure::Rejected;
            T_ASC_RejectParameters reject{};
            if (ASC_getRejectParameters(m_params, &reject).good()) {
                // One sign is enough, so a rejection marked permanent still counts as "not now"
                // when its reason is congestion or an exceeded limit.
                m_bRejectedForNow = reject.result == ASC_RESULT_REJECTEDTRANSIENT ||
                                    reject.reason == ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED ||
                                    reject.reason == ASC_REASON_SP_PRES_TEMPORARYCONGESTION;
                OFString why;
                m_strRejectReason = ASC_printRejectParameters(why, &reject).c_str();
                m_strError += " (" + m_strRejectReason + ")";
            }
        } else if (cond.code() == DULC_TCPINITERROR) {
            m_failure = AssociationFailure::Unreachable;
        } else if (m_pCancel != nullptr && m_pCancel->Cancelled()) {
            // A cancel surfaces as an ordinary network error, and only the token tells it from a
            // silent peer. Rejected and Unreachable are tested first and stand even after a
            // cancel.
            m_failure = AssociationFailure::Cancelled;
        }
        std::cout << m_who << "RequestAssociation fail! (" << cond.text() << ")" << std::endl;
        return false;
    }
    m_failure = AssociationFailure::None;
    m_bEstablished = true;
    std::cout << m_who << "Request association success!" << std::endl;
    return true;
}

bool CAssociationSession::ContextAccepted() const {
    // Open can succeed although the peer refused the one context offered, hence this separate
    // check; before Open there are no parameters and the answer is false.
    return m_params != nullptr && ASC_countAcceptedPresentationContexts(m_params) > 0;
}
