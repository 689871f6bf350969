#pragma once
// An image slot of a report form: shows "Image" while it has no picture and
// otherwise the picture file stretched over the whole slot (drawn by Korvel,
// normal quality). A picture that cannot be drawn leaves the slot blank. UI
// thread only.

#include <QString>
#include <QWidget>

class CImageSlot : public QWidget {
    Q_OBJECT
public:
    explicit CImageSlot(QWidget* parent = nullptr);

    // An empty path clears the slot; the slot repaints.
    void SetImagePath(const QString& path);
    QString ImagePath() const { return m_strImagePath; }
    // "Image" while the slot is empty, else nothing.
    QString Text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_strImagePath;
};
