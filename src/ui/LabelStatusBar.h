#pragma once
// The main window's status bar: the message pane, then the hospital and
// version panes, and a DICOM pane after them that shows only while it has a
// text and can be clicked. The fixed panes stand at the right end; the
// message pane has the rest of the bar. UI thread only.

#include <QStatusBar>
#include <optional>

class CLabel;

class CLabelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit CLabelStatusBar(QWidget* parent = nullptr);

    // The message pane's text; before the panes exist it is kept for them.
    void SetMessageText(const QString& text);
    QString MessageText() const;
    // The hospital's name; empty shows the placeholder of the language.
    void SetHospitalText(const QString& text);
    // Shows the texts of the current language (the hospital placeholder).
    void ReloadTexts();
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
    void PlacePanes();
    QString HospitalShown() const;

    QString m_strMessage;
    // Until set, the name config.ini holds when the panes are made.
    std::optional<QString> m_hospital;
    CLabel* m_pMessage = nullptr;
    CLabel* m_pHospital = nullptr;
    CLabel* m_pVersion = nullptr;
    QString m_strDicom;
    CLabel* m_pDicom = nullptr;
};
