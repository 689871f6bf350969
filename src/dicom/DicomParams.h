#pragma once
// What one DICOM hand-over carries into CDicom: paths, the peer and the
// patient's data, each a zero-terminated text in a fixed-size field. Paths
// are file-system bytes; the patient and physician texts are in the legacy
// code page, as the scanner sent them. A plain value, filled and used on one
// thread.

struct DicomParams {
    char szBmpPath[260];
    char szDcmPath[260];
    // "address:port" of the storage peer.
    char szPeer[32];
    // AE titles of this station and of the peer; empty: "ECHOSCU" or
    // "STORESCU" for this station, "ANY-SCP" for the peer.
    char szCallingAe[17];
    char szCalledAe[17];
    // "YYYYMMDD" and "HHMMSS" of the hand-over; empty means the moment of
    // the conversion.
    char szStudyDate[12];
    char szStudyTime[16];
    char szInstitution[64];
    char szReferringPhysician[64];
    char szPerformingPhysician[64];
    char szPhysiciansOfRecord[64];
    char szPatientName[64];
    char szPatientID[64];
    // "Male" or "Female" (written to the object as M or F).
    char szPatientSex[12];
    // Decimal years (written to the object as "nnnY").
    char szPatientAge[64];
    char szPatientSize[12];
    char szPatientWeight[12];
    char szPatientPosition[64];
    // "R" or "L" when the scanner said which eye, else empty.
    char szLaterality[4];
};
