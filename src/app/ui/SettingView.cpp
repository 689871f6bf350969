#include "app/ui/SettingView.h"

#include "app/IniFile.h"
#include "app/QuarnApp.h"

CSettingView::CSettingView(QWidget* parent) : CSDIView(parent) {
    setObjectName(QStringLiteral("settingView"));
}

void CSettingView::OnInitialUpdate() {
    theApp.ResolveStoreDir();
    CIniFile config(theApp.ConfigPath());
    g_nLanguage = config.ReadInt("Info", "Language", 0);
    g_nImageFormat = config.ReadInt("Info", "FMT", 0);
    SetDicomPeer(config.ReadString("Network", "DICOMSerIP", ""),
                 config.ReadInt("Network", "DICOMPORT", 0));
}
