#pragma once
// The DICOM network fields of the settings view beyond the PACS address:
// this station's AE title, the PACS's called AE title, the worklist server
// (address, port, called AE title) and the filters of its query, kept in
// config.ini [DICOM]. They live in the settings form (their items are in its
// template); this class fills, checks and writes them. A key is written only
// when its field was changed, so a title nobody set keeps its historic
// meaning. UI thread only.

#include <QString>
#include <functional>
#include <map>
#include <string>

class CDialogTemplate;
class CIpAddressCtrl;
class QWidget;

class CDicomSettingFields {
public:
    static constexpr int kPacsAeId = 1351;
    static constexpr int kStationAeId = 1353;
    static constexpr int kWorklistAddressId = 1355;
    static constexpr int kWorklistPortId = 1357;
    static constexpr int kWorklistAeId = 1359;
    static constexpr int kStationFilterId = 1361;
    static constexpr int kModalityId = 1363;

    // The form's items exist; `address` is the worklist address control.
    CDicomSettingFields(CDialogTemplate& dlg, CIpAddressCtrl& address);

    // Captions in the current language.
    void LoadTexts();
    // The values config.ini holds (or their defaults).
    void ShowStored();
    // The first field that is wrong, with the reason in `problem`; null when
    // every field is right.
    QWidget* Check(QString& problem) const;
    // Writes the changed fields through `write` (section, key, value).
    void Write(const std::function<void(const char*, const char*, const std::string&)>& write);

private:
    std::string Value(int id) const;

    CDialogTemplate& m_dlg;
    CIpAddressCtrl& m_address;
    // What each field showed after the last load or write, by item id.
    std::map<int, std::string> m_shown;
};
