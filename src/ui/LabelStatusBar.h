#pragma once
// The main window's status bar: message, hospital and version panes at fixed
// positions, and a DICOM pane after them that shows only while it has a text
// and can be clicked. UI thread only.

#include <QStatusBar>

class CLabel;

class CLabelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit CLabelStatusBar(QWidget* parent = nullptr);

    // The message pane's text; before the panes exist it is kept for them.
    void SetMessageText(const QString& text);
    QString MessageText() const;
    void SetHospitalText(const QString& text);
    // An empty text hides the pane.
    void SetDicomText(const QString& text);
    QString DicomText() const { return m_strDicom; }

    CLabel* MessagePane() const { return m_pMessage; }
    CLabel* HospitalPane() const { return m_pHospital; }
    CLabel* VersionPane() const { return m_pVersion; }
    CLabel* DicomPane() const { return m_pDicom; }

signals:
    void DicomPaneClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_strMessage;
    CLabel* m_pMessage = nullptr;
    CLabel* m_pHospital = nullptr;
    CLabel* m_pVersion = nullptr;
    QString m_strDicom;
    CLabel* m_pDicom = nullptr;
};
