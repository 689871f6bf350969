#pragma once
// Wraps a received bitmap as a DICOM Ultrasound Image object and hands it to
// a storage peer. One object per hand-over, used on one thread (the
// receiver's accept thread); every operation blocks until it is done and
// returns 0 for success and -1 for failure. Progress and reasons go to the
// console only.

#include "dicom/DicomParams.h"

#include <cstdint>

// The association a storage runs on; known only inside the DICOM code.
struct DicomAssociation;

class CDicom {
public:
    CDicom() = default;
    virtual ~CDicom() = default;
    CDicom(const CDicom&) = delete;
    CDicom& operator=(const CDicom&) = delete;

    // Writes the bitmap of szBmpPath (24 bits per pixel) as a DICOM file
    // under szDcmPath.
    int BMPtoDCM(const DicomParams* params);
    // Verification: 0 when the peer of szPeer accepts an association.
    int echoSCU(const DicomParams* params);
    // Storage of szDcmPath: 0 when the peer took it (success or warning
    // status).
    int storeSCU(const DicomParams* params);

    // The status of the last C-STORE response (0 before any).
    uint16_t LastResponseStatus() const { return m_nLastStatus; }
    bool StoreResult() const { return m_bStoreResult; }

    // Seconds a connection to the peer may take before it counts as
    // unreachable.
    static constexpr int kConnectTimeoutSeconds = 20;

private:
    // Loads the file and sends it with one C-STORE request on `assoc`.
    int StoreFile(DicomAssociation& assoc, const char* path);

    bool m_bStoreResult = false;
    uint16_t m_nLastStatus = 0;
    // The peer's UIDs are taken as they stand, trailing padding included.
    bool m_bCorrectUIDPadding = false;
};
