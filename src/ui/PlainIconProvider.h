#pragma once
// Icons and type names for file dialogs from an entry's name and kind only.
// Qt's own provider reads a file's first bytes to guess its type, and a
// special file (/proc/kmsg, a FIFO, a device) then blocks the dialog and the
// whole UI. Thread-safe: the dialog's file gatherer calls it on its thread.

#include <QFileIconProvider>

class QFileDialog;

class CPlainIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

    // Makes the dialog Qt's own (a platform dialog would not use the
    // provider) with these icons and without custom folder icons.
    static void UseFor(QFileDialog& dialog);
};
