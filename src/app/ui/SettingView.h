#pragma once
// The settings view. Its initialisation applies the stored settings at
// start-up: storage folder, language, picture format and DICOM peer. UI
// thread only.

#include "app/ui/SDIView.h"

class CSettingView : public CSDIView {
    Q_OBJECT
public:
    static constexpr int kResourceId = 125;
    explicit CSettingView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
};
