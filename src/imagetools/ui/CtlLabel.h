#pragma once
// The title and counter labels of the image strip: a vertical blue gradient
// with a bevel, the text in light grey, 13-point "微软雅黑", vertically
// centred and centred or 2 pixels from the left. UI thread only.

#include <QWidget>

class CCtlLabel : public QWidget {
    Q_OBJECT
public:
    explicit CCtlLabel(QWidget* parent = nullptr, bool centred = true);

    void SetText(const QString& text);
    QString Text() const { return m_strText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strText;
    bool m_bCentred;
};
