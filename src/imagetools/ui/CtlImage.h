#pragma once
// One thumbnail cell of the image strip: the picture file drawn into the
// cell less 2 pixels on every side, framed in silver while selected. A press
// reports the cell to the strip; moving the pressed mouse drags the file (as
// a file URL, which form slots and the desktop take; copy only) when the
// last load of the strip allowed it; a double click opens the file in the desktop's
// viewer. UI thread only.

#include <QString>
#include <QWidget>
#include <functional>

class QDrag;

class CCtlImage : public QWidget {
    Q_OBJECT
public:
    // Runs a drag that is ready to start with the drop actions it offers;
    // tests install a recorder because the offscreen platform ends every
    // drag at once.
    using DragRunner = std::function<void(QDrag& drag, Qt::DropActions actions)>;
    static void SetDragRunner(DragRunner runner);

    CCtlImage(int index, QWidget* parent = nullptr);

    int Index() const { return m_nIndex; }
    void SetImagePath(const QString& path);
    QString ImagePath() const { return m_strImagePath; }
    void SetSelected(bool selected);
    bool IsSelected() const { return m_bSelected; }
    void SetDraggable(bool draggable) { m_bDrag = draggable; }
    bool IsDraggable() const { return m_bDrag; }

signals:
    // The left button went down on the cell.
    void Clicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void StartDrag();

    int m_nIndex;
    QString m_strImagePath;
    bool m_bSelected = false;
    bool m_bDrag = true;
    bool m_bPressed = false;
    QPoint m_ptPress;
};
