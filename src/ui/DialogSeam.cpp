/*
 * Shows message boxes and file choosers, or hands the request to an installed answerer that
 * replies in place of the dialog. The two answerers are process-wide state, looked up at the start
 * of each call, so one must be set before the call it is to answer.
 */
#include "ui/DialogSeam.h"

#include "ui/PlainIconProvider.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The static local is created on first use and starts empty; an empty function tests false, which
// selects the real dialog.
CDialogSeam::MessageBoxAnswerer& MessageBoxHook() {
    static CDialogSeam::MessageBoxAnswerer hook;
    return hook;
}

CDialogSeam::FileDialogAnswerer& FileDialogHook() {
    static CDialogSeam::FileDialogAnswerer hook;
    return hook;
}

} // namespace

QMessageBox::StandardButton CDialogSeam::MessageBox(const MessageBoxRequest& request) {
    if (MessageBoxHook()) {
        return MessageBoxHook()(request);
    }
    QMessageBox box(request.icon, request.caption, request.text, request.buttons, request.parent);
    for (const auto& [button, text] : request.buttonTexts) {
        // button() returns null for a button the box does not have, so texts for absent buttons
        // are skipped.
        if (QAbstractButton* b = box.button(button); b && !text.isEmpty()) {
            b->setText(text);
        }
    }
    if (request.defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(request.defaultButton);
    }
    // Must run before exec(), which blocks until the box is closed.
    if (request.onOpen) {
        request.onOpen(box);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString CDialogSeam::ChooseFile(const FileDialogRequest& request) {
    if (FileDialogHook()) {
        return FileDialogHook()(request);
    }
    QFileDialog dialog(request.parent, request.caption);
    CPlainIconProvider::UseFor(dialog);
    // The start may name a file in its folder, as for Qt's static choosers.
    const QFileInfo start(request.directory);
    // A path that is not an existing folder is split: "/data/a.doc" opens /data with a.doc as the
    // proposed name.
    if (request.directory.isEmpty() || start.isDir()) {
        dialog.setDirectory(request.directory);
    } else {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    switch (request.kind) {
    case FileDialogRequest::Kind::OpenFile:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(request.filter);
        break;
    case FileDialogRequest::Kind::SaveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(request.filter);
        break;
    case FileDialogRequest::Kind::Folder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    // Cancelling gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

// Passing an empty function brings the real message boxes back.
void CDialogSeam::SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    MessageBoxHook() = std::move(answerer);
}

void CDialogSeam::SetFileDialogAnswerer(FileDialogAnswerer answerer) {
    FileDialogHook() = std::move(answerer);
}
