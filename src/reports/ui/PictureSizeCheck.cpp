#include "reports/ui/PictureSizeCheck.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

// The picture's size from its header; invalid when the file is no regular
// file (a FIFO would block the reader) or no picture Qt knows.
QSize HeaderSize(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    QImageReader reader(path);
    return reader.size();
}

} // namespace

std::optional<OversizedPicture> CPictureSizeCheck::Check(FormSnapshot& form) {
    std::optional<OversizedPicture> oversized;
    auto check = [&oversized](std::string& path) {
        // A blank path (" ") marks an empty slot.
        if (QString::fromStdString(path).trimmed().isEmpty()) {
            return;
        }
        const QString file = QString::fromStdString(path);
        const QSize size = HeaderSize(file);
        if (!size.isValid() || size.isEmpty()) {
            path.clear();
            return;
        }
        if (static_cast<qint64>(size.width()) * size.height() > kMaxPixels && !oversized) {
            oversized = OversizedPicture{file, size};
        }
    };
    for (std::string& path : form.imagePaths) {
        check(path);
    }
    check(form.strLogoPath);
    return oversized;
}
