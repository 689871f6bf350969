#include "imagetools/ui/CtlImage.h"

#include "imagetools/ui/ShellOpen.h"
#include "korvel/ImageFormat.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace {

CCtlImage::DragRunner& InstalledRunner() {
    static CCtlImage::DragRunner runner;
    return runner;
}

} // namespace

void CCtlImage::SetDragRunner(DragRunner runner) {
    InstalledRunner() = std::move(runner);
}

CCtlImage::CCtlImage(int index, QWidget* parent) : QWidget(parent), m_nIndex(index) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CCtlImage::SetImagePath(const QString& path) {
    m_strImagePath = path;
    update();
}

void CCtlImage::SetSelected(bool selected) {
    if (selected != m_bSelected) {
        m_bSelected = selected;
        update();
    }
}

void CCtlImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, QColor(10, 124, 194));
    const KorvelRect picture{2, 2, area.width() - 2, area.height() - 2};
    if (!m_strImagePath.isEmpty()) {
        // Interpolated, not nearest-neighbour: a B-scan shrunk 4:1 into a
        // cell would look jagged.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        CImageFormat::DrawImageFromFile(&painter, m_strImagePath, &picture, 0);
    }
    painter.setPen(m_bSelected ? QColor(192, 192, 192) : QColor(10, 124, 194));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}

void CCtlImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    emit Clicked(m_nIndex);
    m_bPressed = true;
    m_ptPress = event->position().toPoint();
}

void CCtlImage::mouseMoveEvent(QMouseEvent* event) {
    // The drag starts once the pressed mouse moves, as file managers do, so
    // that a click or a double click never turns into a drag.
    if (m_bPressed && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_ptPress).manhattanLength() >=
            QApplication::startDragDistance()) {
        m_bPressed = false;
        StartDrag();
    }
}

void CCtlImage::mouseReleaseEvent(QMouseEvent*) {
    m_bPressed = false;
}

void CCtlImage::StartDrag() {
    if (!m_bDrag || m_strImagePath.isEmpty()) {
        return;
    }
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(m_strImagePath)});
    drag->setMimeData(mime);
    // Copy only: a file manager that took a move would take the picture out
    // of its case folder.
    const Qt::DropActions actions = Qt::CopyAction;
    if (const DragRunner& runner = InstalledRunner()) {
        runner(*drag, actions);
        drag->deleteLater();
        return;
    }
    drag->exec(actions, Qt::CopyAction);
}

void CCtlImage::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !m_strImagePath.isEmpty()) {
        CShellOpen::Open(m_strImagePath);
    }
}
