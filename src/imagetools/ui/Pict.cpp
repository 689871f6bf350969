#include "imagetools/ui/Pict.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

bool CPict::Load(const QString& path) {
    m_picture = QImage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return false;
    }
    return LoadFromMemory(std::move(bytes));
}

bool CPict::LoadFromMemory(QByteArray block) {
    m_picture = QImage();
    QBuffer stream(&block);
    stream.open(QIODevice::ReadOnly);
    QImageReader reader(&stream);
    m_picture = reader.read();
    return !m_picture.isNull();
}

bool CPict::Render(QPainter* dc, const QRect& rect) const {
    if (dc == nullptr || !dc->isActive() || m_picture.isNull()) {
        return false;
    }
    // Drawing without the painter's transforms keeps the picture upright
    // under a page transform whose y axis points up. The rectangle is mapped
    // by those transforms only: a widget painted into its window's backing
    // store has its offset in the window added once more by the engine.
    const QRectF onDevice = dc->combinedTransform().mapRect(QRectF(rect)).normalized();
    dc->save();
    dc->setWorldMatrixEnabled(false);
    dc->setViewTransformEnabled(false);
    dc->setRenderHint(QPainter::SmoothPixmapTransform, true);
    dc->drawImage(onDevice, m_picture);
    dc->restore();
    return true;
}
