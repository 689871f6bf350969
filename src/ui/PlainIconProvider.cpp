#include "ui/PlainIconProvider.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

QIcon CPlainIconProvider::icon(const QFileInfo& info) const {
    if (info.isRoot()) {
        return icon(Drive);
    }
    // Folder icons are not looked up inside the folder (.directory files).
    return icon(info.isDir() ? Folder : File);
}

QString CPlainIconProvider::type(const QFileInfo& info) const {
    if (info.isDir()) {
        return QFileIconProvider::type(info);
    }
    if (info.isFile()) {
        const QMimeType mime =
            QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }
    return QStringLiteral("File");
}

void CPlainIconProvider::UseFor(QFileDialog& dialog) {
    // Lives as long as the program: dialogs do not own their provider.
    static CPlainIconProvider provider;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
    dialog.setIconProvider(&provider);
}
