#pragma once
// The brightness and contrast dialog of a picture file (dialog 207): two
// vertical sliders, the values under them and a live preview. OK writes the
// adjusted picture over the file and appends the unadjusted pixels and the
// settings as a trailer, so the next adjustment starts from the unadjusted
// pixels with the sliders where they were left. Without a picture OK
// writes nothing. Shown modally by its caller; UI thread only.

#include "imagetools/ImageAdjust.h"

#include <QDialog>
#include <QImage>
#include <string>

class CLabel;
class QFrame;
class QGroupBox;
class QPushButton;
class QSlider;

class CContrastBrightDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 207;

    CContrastBrightDlg(const QString& picturePath, QWidget* parent = nullptr);

    // Set by the caller before the dialog is shown (section "107").
    QString m_strLangFile;

    // Captions, picture, trailer and sliders; runs when the dialog is first
    // shown.
    void OnInitDialog();

    QSlider* BrightnessSlider() const { return m_pBrightness; }
    QSlider* ContrastSlider() const { return m_pContrast; }
    QString BrightnessText() const;
    QString ContrastText() const;
    int Brightness() const { return m_nBrightness; }
    int Contrast() const { return m_nContrast; }
    bool HasPicture() const { return m_source.IsLoaded(); }
    // The adjusted picture as the preview shows it.
    QImage PreviewImage() const;
    QPushButton* OkButton() const { return m_pOk; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnAdjust();
    void OnOK();
    void ShowFailure();

    std::string m_strPath;
    AdjustablePicture m_source;
    AdjustablePicture m_adjusted;
    int m_nBrightness = 0;
    int m_nContrast = 0;
    QString m_strFailure;
    bool m_bInitialised = false;

    QGroupBox* m_pBrightnessGroup;
    QGroupBox* m_pContrastGroup;
    QSlider* m_pBrightness;
    QSlider* m_pContrast;
    CLabel* m_pBrightnessValue;
    CLabel* m_pContrastValue;
    QFrame* m_pPreview;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
};
