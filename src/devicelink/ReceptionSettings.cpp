#include "devicelink/ReceptionSettings.h"

#include "app/AnsiText.h"
#include "app/QuarnApp.h"
#include "casestore/CaseFolders.h"
#include "casestore/PatientDB.h"

#include <filesystem>

ReceptionSettings ProcessReceptionSettings() {
    ReceptionSettings settings;
    settings.nLanguage = g_nLanguage;
    settings.nImageFormat = g_nImageFormat;
    settings.strDicomPeer = std::string(FieldText(g_szDicomPeer, sizeof g_szDicomPeer));
    settings.strStoreDir = theApp.m_strStoreDir;
    settings.strImageFolder =
        g_strCurrentCase.empty()
            ? theApp.m_strStoreDir
            : (std::filesystem::path(CaseFolderPath(g_strCurrentCase)) / "Images").string();
    return settings;
}
