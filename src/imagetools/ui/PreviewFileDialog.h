#pragma once
// An open-file dialog with a preview pane beside the file list: the current
// file, when its extension is .bmp or .jpg in any case, is shown stretched
// over the pane; any other file leaves the pane empty. Qt's own dialog is
// used (not the desktop's) because only that one can hold the pane. Shown
// modally with exec(); the chosen path is read as from any QFileDialog. UI
// thread only.

#include "ui/DialogSeam.h"

#include <QFileDialog>
#include <QImage>

class QLabel;

class CPreviewFileDialog : public QFileDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewWidth = 420;
    static constexpr int kPreviewHeight = 365;

    // filter is in Qt's form, e.g. "Image Files (*.jpg *.bmp)".
    explicit CPreviewFileDialog(QWidget* parent = nullptr, const QString& caption = {},
                                const QString& directory = {}, const QString& filter = {});

    // Runs the dialog modally for an open-file request (must exist) and
    // returns the chosen path, empty for Cancel. Tests answer instead.
    static QString ChooseFile(const FileDialogRequest& request);
    // An empty function restores the dialog.
    static void SetAnswerer(CDialogSeam::FileDialogAnswerer answerer);

    // What the pane shows; a null image when it shows nothing.
    const QImage& PreviewImage() const { return m_preview; }

public slots:
    void ShowPreview(const QString& path);

private:
    QLabel* m_pPreviewPane;
    QImage m_preview;
};
