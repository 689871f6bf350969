#include "ui/DialogSeam.h"

#include <QAbstractButton>
#include <QFileDialog>

namespace {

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
        if (QAbstractButton* b = box.button(button); b && !text.isEmpty()) {
            b->setText(text);
        }
    }
    if (request.defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(request.defaultButton);
    }
    if (request.onOpen) {
        request.onOpen(box);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString CDialogSeam::ChooseFile(const FileDialogRequest& request) {
    if (FileDialogHook()) {
        return FileDialogHook()(request);
    }
    switch (request.kind) {
    case FileDialogRequest::Kind::OpenFile:
        return QFileDialog::getOpenFileName(request.parent, request.caption, request.directory,
                                            request.filter);
    case FileDialogRequest::Kind::SaveFile:
        return QFileDialog::getSaveFileName(request.parent, request.caption, request.directory,
                                            request.filter);
    case FileDialogRequest::Kind::Folder:
        return QFileDialog::getExistingDirectory(request.parent, request.caption,
                                                 request.directory);
    }
    return {};
}

void CDialogSeam::SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    MessageBoxHook() = std::move(answerer);
}

void CDialogSeam::SetFileDialogAnswerer(FileDialogAnswerer answerer) {
    FileDialogHook() = std::move(answerer);
}
