#pragma once
// Inside the DICOM code only: the association one verification, storage or
// worklist query runs on, over DCMTK's network layer, with a connection that
// another thread can shut down through a CDicomCancel. Used on one thread;
// everything is released and dropped when the session ends.

#include "dicom/Dicom.h"

// clang-format off
#include "dcmtk/config/osconfig.h"
// clang-format on
#include "dcmtk/dcmnet/assoc.h"

#include <memory>
#include <string>
#include <vector>

struct DicomAssociation {
    T_ASC_Association* pAssoc = nullptr;
    // A DIMSE exchange failed half-way (no answer in time, or the link
    // broke): the association is aborted, never released, since a peer that
    // stopped answering would not answer the release either.
    bool bBroken = false;
};

// "host:port" with a port of 1 to 65535. Anything else would leave the
// toolkit to guess a port or a host.
bool IsPeerText(const std::string& peer);

// The called AE title of a peer whose own is not configured.
constexpr const char* kDefaultCalledAe = "ANY-SCP";

class CCancellableLayer;

// Why an association could not be had.
enum class AssociationFailure {
    None,
    // Wrong peer text, or the network could not be set up.
    Setup,
    // No TCP connection within the connect bound: nobody listens, or the
    // address is not reachable.
    Unreachable,
    // Connected, but no answer to the request within the ACSE timeout, or
    // the connection closed before one.
    NoAnswer,
    // The peer answered with a rejection.
    Rejected,
    Cancelled,
};

class CAssociationSession {
public:
    // `who` prefixes the console lines; `cancel` may be null; `acseSeconds`
    // bounds the negotiation and the release.
    CAssociationSession(const char* who, CDicomCancel* cancel, int acseSeconds);
    ~CAssociationSession();
    CAssociationSession(const CAssociationSession&) = delete;
    CAssociationSession& operator=(const CAssociationSession&) = delete;

    // Initialises the network and requests an association with one
    // presentation context for `sopClass` offering `syntaxes` (Implicit VR
    // Little Endian when none are given). An empty `calledAe` is
    // kDefaultCalledAe.
    bool Open(const std::string& callingAe, const std::string& calledAe, const std::string& peer,
              const char* sopClass, const std::vector<const char*>& syntaxes = {});

    const std::string& Error() const { return m_strError; }
    AssociationFailure Failure() const { return m_failure; }
    // The peer answered the request with a rejection.
    bool Rejected() const { return m_failure == AssociationFailure::Rejected; }
    // The rejection says "not now": rejected-transient, or the peer's local
    // limit (of associations, say) is exceeded, or it is congested.
    bool RejectedForNow() const { return m_bRejectedForNow; }
    // The rejection in the toolkit's words ("Called AE Title Not
    // Recognized"); empty without one.
    const std::string& RejectReason() const { return m_strRejectReason; }

    bool ContextAccepted() const;
    DicomAssociation& Association() { return m_assoc; }

private:
    const char* m_who;
    CDicomCancel* m_pCancel;
    int m_nAcseSeconds;
    std::string m_strError;
    AssociationFailure m_failure = AssociationFailure::None;
    bool m_bRejectedForNow = false;
    std::string m_strRejectReason;
    // Declared before the network, which uses it until it is dropped.
    std::unique_ptr<CCancellableLayer> m_layer;
    T_ASC_Network* m_net = nullptr;
    T_ASC_Parameters* m_params = nullptr;
    DicomAssociation m_assoc;
    bool m_bEstablished = false;
};
