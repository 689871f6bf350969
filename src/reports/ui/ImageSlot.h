#pragma once
// An image slot of a report form: shows "Image" in the program's language
// while it has no picture and otherwise the picture file stretched over the
// whole slot (drawn by Korvel, smoothly scaled). A picture that cannot be drawn leaves the slot
// blank. Files dropped on it (thumbnails of the strip, files from the desktop's file manager)
// become its picture, the last one of several; each dropped file posts WM_RELOADIMAGES (0) to the
// report view. A double click on a filled, adjustable slot runs the brightness and contrast dialog
// and, after OK, posts WM_RELOADIMAGES (1). UI thread only.

#include <QString>
#include <QWidget>
#include <functional>

class CImageSlot : public QWidget {
    Q_OBJECT
public:
    // Runs the brightness and contrast dialog on a file; true for OK. Tests
    // install their own; the default shows the dialog modally.
    using AdjustRunner = std::function<bool(QWidget* parent, const QString& path)>;
    static void SetAdjustRunner(AdjustRunner runner);

    explicit CImageSlot(QWidget* parent = nullptr);

    // An empty path clears the slot; the slot repaints.
    void SetImagePath(const QString& path);
    QString ImagePath() const { return m_strImagePath; }
    // "Image" in the language while the slot is empty, else nothing.
    QString Text() const;
    // A slot that shows a stored case's picture is not adjustable.
    void SetAdjustable(bool adjustable) { m_bAdjustable = adjustable; }
    bool IsAdjustable() const { return m_bAdjustable; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The report view: the slot's grandparent (slot, form, view).
    QObject* View() const;

    QString m_strImagePath;
    bool m_bAdjustable = true;
};
