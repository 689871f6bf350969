#pragma once
// The settings that reception reads while the UI may change them: the UI
// thread hands the receiver a copy (CPrintReceiver::SetReceptionSettings) and
// the accept thread takes its own copy under the receiver's mutex at the start
// of every message, so a change never lands in the middle of one and no
// process-wide value is read off the UI thread.

#include "dicom/DicomOrder.h"

#include <string>

struct ReceptionSettings {
    // Language of the built-in texts the receiver shows (g_nLanguage).
    int nLanguage = 0;
    // Stored picture format: 0 JPG, 1 BMP, 2 PNG, 3 TIFF (g_nImageFormat).
    int nImageFormat = 0;
    // DICOM peer "address:port" in the legacy code page (g_szDicomPeer).
    std::string strDicomPeer;
    // config.ini [DICOM] StationAE and PacsAE as stored (empty: the titles
    // the associations always used).
    std::string strStationAe;
    std::string strPacsAe;
    // The order of the unsaved case (empty without one): every DICOM
    // hand-over of its patient carries it.
    DicomOrder order;
    // The storage folder (m_strStoreDir).
    std::string strStoreDir;
    // Where received images go: the folder the image strip shows. Empty
    // means nowhere, and an image stream is refused with "No image file!".
    std::string strImageFolder;
};

// The process-wide values as they stand, with the storage folder as the image
// folder: the case folders are the case store's, and the report view hands
// over the folder its strip shows before reception starts and whenever the
// current case or the shown area changes. UI thread only: it reads values
// that thread writes.
ReceptionSettings ProcessReceptionSettings();
