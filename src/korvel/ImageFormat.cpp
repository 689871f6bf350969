#include "ImageFormat.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLineF>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

// Traces for a developer; enable with QT_LOGGING_RULES="korvel.debug=true".
Q_LOGGING_CATEGORY(lcKorvel, "korvel", QtInfoMsg)

// Each start hands out a token; objects copied from one another share it.
class Backend {
public:
    static Backend& Instance() {
        static Backend backend;
        return backend;
    }

    std::uintptr_t Start() {
        std::lock_guard lock(m_mutex);
        if (!m_bReadersChecked) {
            m_bReadersChecked = true;
            CheckReaders();
        }
        const std::uintptr_t token = m_nextToken++;
        m_holders[token] = 1;
        return token;
    }

    void Share(std::uintptr_t token) {
        std::lock_guard lock(m_mutex);
        auto it = m_holders.find(token);
        if (it != m_holders.end()) {
            ++it->second;
        }
    }

    void Release(std::uintptr_t token) {
        std::lock_guard lock(m_mutex);
        auto it = m_holders.find(token);
        if (it != m_holders.end() && --it->second == 0) {
            m_holders.erase(it);
        }
    }

private:
    // Loading the readers here, once, makes a missing plugin package show at
    // start-up rather than as pictures that silently never appear.
    static void CheckReaders() {
        const QList<QByteArray> formats = QImageReader::supportedImageFormats();
        for (const char* wanted : {"bmp", "jpeg", "png", "gif", "tiff"}) {
            if (!formats.contains(wanted)) {
                qCWarning(lcKorvel, "korvel: no Qt image reader for %s", wanted);
            }
        }
    }

    std::mutex m_mutex;
    std::map<std::uintptr_t, int> m_holders;
    std::uintptr_t m_nextToken = 1;
    bool m_bReadersChecked = false;
};

// Decides the format from the bytes, as a picture renamed to another
// extension still has to draw.
QImage ReadPicture(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

QColor FromColorRef(COLORREF colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// A gradient whose end colours fall exactly on the first and last pixel rows
// (or columns) of the span rather than on its outer edges.
QLinearGradient Gradient(QPointF from, QPointF to, QColor first, QColor last) {
    const qreal length = QLineF(from, to).length();
    if (length > 1) {
        const QPointF halfStep = (to - from) / length / 2;
        from += halfStep;
        to -= halfStep;
    }
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, first);
    gradient.setColorAt(1, last);
    return gradient;
}

// The capture area may reach beyond the screen; what lies outside stays black,
// as a copy from the screen device gives. A platform that can only return a
// window's own pixels (the offscreen one) yields the window's part.
QImage CaptureAround(QWindow* window) {
    if (window == nullptr ||
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr ||
        window->screen() == nullptr) {
        return {};
    }
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QRect wanted(frame.left() - 41, frame.top() - 56, ((frame.width() + 166) / 4) * 4,
                       frame.height() + 56);
    // frameGeometry() and geometry() are in the parent's coordinates; the
    // screen's are global, so compare in global ones.
    const QPoint clientOrigin = window->mapToGlobal(QPoint(0, 0));
    const QRect wantedOnScreen = wanted.translated(clientOrigin - client.topLeft());
    const QRect onScreen = wantedOnScreen & window->screen()->geometry();

    QImage canvas(wanted.size(), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    if (onScreen.isEmpty()) {
        return canvas;
    }
    const QPoint relative = onScreen.topLeft() - clientOrigin;
    const QImage grabbed = window->screen()
                               ->grabWindow(window->winId(), relative.x(), relative.y(),
                                            onScreen.width(), onScreen.height())
                               .toImage();
    // Sizes compare in logical pixels: a high-density screen returns more.
    const QSize got = (QSizeF(grabbed.size()) / grabbed.devicePixelRatio()).toSize();
    QPoint at;
    if (got == onScreen.size()) {
        at = onScreen.topLeft();
    } else {
        const QRect own = onScreen & QRect(clientOrigin, client.size());
        if (grabbed.isNull() || got != own.size()) {
            return {};
        }
        at = own.topLeft();
    }
    QPainter painter(&canvas);
    painter.drawImage(at - wantedOnScreen.topLeft(), grabbed);
    return canvas;
}

// The MIME type's format name among Qt's encoders; empty when none matches.
QByteArray FindEncoder(const QByteArray& mime) {
    qCDebug(lcKorvel, "GetImageCLSID");
    for (const QByteArray& candidate : QImageWriter::supportedMimeTypes()) {
        if (candidate == mime) {
            const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(mime);
            return formats.isEmpty() ? QByteArray() : formats.first();
        }
        qCDebug(lcKorvel, "%s", candidate.constData());
    }
    return {};
}

} // namespace

CImageFormat::CImageFormat() : m_token(Backend::Instance().Start()) {}

CImageFormat::CImageFormat(const CImageFormat& other) : m_token(other.m_token) {
    Backend::Instance().Share(m_token);
}

CImageFormat& CImageFormat::operator=(const CImageFormat& other) {
    if (m_token != other.m_token) {
        Backend::Instance().Share(other.m_token);
        Backend::Instance().Release(m_token);
        m_token = other.m_token;
    }
    return *this;
}

CImageFormat::~CImageFormat() {
    Backend::Instance().Release(m_token);
}

int CImageFormat::DrawImageFromFile(QPainter* dc, const QString& path, const KorvelRect* rect,
                                    int quality) {
    if (dc == nullptr || !dc->isActive() || rect == nullptr) {
        return 1;
    }
    QImage picture = ReadPicture(path);
    if (picture.isNull()) {
        return 1;
    }
    dc->save();
    if (quality != 0) {
        dc->setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    if (rect->left < rect->right) {
        const QRectF target(rect->left, std::min(rect->top, rect->bottom), rect->right - rect->left,
                            std::abs(rect->bottom - rect->top));
        if (rect->bottom < rect->top) {
            picture = std::move(picture).mirrored(false, true);
        }
        // Sampling alone drops detail when shrinking a lot; scaling the
        // picture to its size on the device first averages every pixel in.
        const QTransform toDevice = dc->deviceTransform();
        const QSize onDevice = toDevice.mapRect(target).size().toSize();
        if (quality != 0 && toDevice.type() <= QTransform::TxScale && !onDevice.isEmpty() &&
            onDevice.width() < picture.width() && onDevice.height() < picture.height()) {
            picture = picture.scaled(onDevice, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        dc->drawImage(target, picture);
    } else {
        dc->drawImage(QPoint(rect->left, rect->top), picture);
    }
    dc->restore();
    return 1;
}

int CImageFormat::GetImageSize(const QString& path, KorvelSize& size) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QSize found = reader.canRead() ? reader.size() : QSize();
    if (!found.isValid() && reader.canRead()) {
        found = reader.read().size();
    }
    size.cx = found.isValid() ? found.width() : 0;
    size.cy = found.isValid() ? found.height() : 0;
    return 1;
}

void CImageFormat::FillRectWithGradientBrush(QPainter* dc, const KorvelRect* rect, COLORREF colour1,
                                             COLORREF colour2, int direction) {
    if (dc == nullptr || !dc->isActive() || rect == nullptr || rect->right <= rect->left ||
        rect->bottom <= rect->top) {
        return;
    }
    const QColor first = FromColorRef(colour1);
    const QColor last = FromColorRef(colour2);
    const QRect area(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
    switch (direction) {
    case 0:
        dc->fillRect(area, Gradient(QPointF(rect->left, 0), QPointF(rect->right, 0), first, last));
        break;
    case 1:
        dc->fillRect(area, Gradient(QPointF(0, rect->top), QPointF(0, rect->bottom), first, last));
        break;
    case 2: {
        const int middle = rect->top + (rect->bottom - rect->top + 1) / 2;
        const QRect upper(QPoint(rect->left, rect->top), QPoint(rect->right - 1, middle - 1));
        const QRect lower(QPoint(rect->left, middle), QPoint(rect->right - 1, rect->bottom - 1));
        dc->fillRect(upper, Gradient(QPointF(0, rect->top), QPointF(0, middle), first, last));
        dc->fillRect(lower, Gradient(QPointF(0, middle), QPointF(0, rect->bottom), last, first));
        break;
    }
    default:
        break;
    }
}

int CImageFormat::SaveImageToFile(int type, QString& path, QWindow* window) {
    qCDebug(lcKorvel, "SaveImageFile");
    const QImage capture = CaptureAround(window);

    struct Kind {
        const char* extension;
        const char* mime;
    };
    static constexpr Kind kKinds[] = {{".png", "image/png"},
                                      {".bmp", "image/bmp"},
                                      {".jpg", "image/jpeg"},
                                      {".gif", "image/gif"},
                                      {".tif", "image/tiff"}};
    Kind kind = kKinds[0];
    if (type >= 1 && type <= 5) {
        kind = kKinds[type - 1];
    } else {
        qCDebug(lcKorvel, "SaveImageFile:  ImageType is not supported");
    }
    path += QLatin1String(kind.extension);

    const QByteArray format = FindEncoder(kind.mime);
    if (format.isEmpty() || capture.isNull()) {
        return 1;
    }
    QImageWriter writer(path, format);
    writer.write(type == 2 ? capture.convertToFormat(QImage::Format_RGB888) : capture);
    return 1;
}
