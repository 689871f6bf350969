#include "ui/LabelStatusBar.h"

#include "app/IniFile.h"
#include "app/QuarnApp.h"
#include "ui/Label.h"

#include <QEvent>
#include <QResizeEvent>

CLabelStatusBar::CLabelStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("statusbar"));
    setSizeGripEnabled(false);
    setMinimumHeight(20);
    setStyleSheet(QStringLiteral("QStatusBar { border-top: 1px solid palette(mid); }"));
}

void CLabelStatusBar::SetMessageText(const QString& text) {
    m_strMessage = text;
    if (m_pMessage) {
        m_pMessage->SetText(text);
    }
}

QString CLabelStatusBar::MessageText() const {
    return m_pMessage ? m_pMessage->Text() : m_strMessage;
}

void CLabelStatusBar::SetHospitalText(const QString& text) {
    if (m_pHospital) {
        m_pHospital->SetText(text);
    }
}

void CLabelStatusBar::SetDicomText(const QString& text) {
    m_strDicom = text;
    if (m_pDicom) {
        m_pDicom->SetText(text);
        m_pDicom->setVisible(!text.isEmpty());
    }
}

bool CLabelStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pDicom && event->type() == QEvent::MouseButtonRelease) {
        emit DicomPaneClicked();
        return true;
    }
    return QStatusBar::eventFilter(watched, event);
}

void CLabelStatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    if (event->size().width() <= 0 || event->size().height() <= 0) {
        return;
    }
    std::string hospital = CIniFile(theApp.ConfigPath()).ReadString("HOSPITAL", "Name", "");
    if (!m_pMessage) {
        m_pMessage = new CLabel(this, Qt::AlignLeft | Qt::AlignVCenter);
        m_pMessage->setObjectName(QStringLiteral("messagePane"));
        m_pMessage->SetText(m_strMessage);
        m_pHospital = new CLabel(this);
        m_pHospital->setObjectName(QStringLiteral("hospitalPane"));
        m_pHospital->SetText(hospital.empty() ? QStringLiteral("HOSPITAL NAME")
                                              : QString::fromStdString(hospital));
        m_pVersion = new CLabel(this);
        m_pVersion->setObjectName(QStringLiteral("versionPane"));
        m_pVersion->SetText(QStringLiteral("MEDICAL VER3.3"));
        m_pDicom = new CLabel(this);
        m_pDicom->setObjectName(QStringLiteral("dicomPane"));
        m_pDicom->setCursor(Qt::PointingHandCursor);
        m_pDicom->installEventFilter(this);
    }
    const struct {
        CLabel* pane;
        int left;
        int width;
    } layout[] = {{m_pMessage, 0, 600},
                  {m_pHospital, 600, 220},
                  {m_pVersion, 820, 220},
                  {m_pDicom, 1040, 220}};
    for (const auto& [pane, left, width] : layout) {
        pane->setGeometry(left, 1, width, 16);
        pane->SetFontHeight(14);
        pane->SetTextColor(QColor(206, 34, 176));
        pane->SetBkColor(palette().color(QPalette::Window));
        pane->SetSunken(true);
        pane->show();
    }
    m_pDicom->SetText(m_strDicom);
    m_pDicom->setVisible(!m_strDicom.isEmpty());
}
