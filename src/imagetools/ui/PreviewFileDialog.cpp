/*
 * Adds a picture pane to Qt's file dialog. Each change of the current entry runs ShowPreview,
 * which decodes the file through CPict, renders it into m_preview and hands a copy to the pane.
 * ChooseFile passes its request to an installed answerer or else runs the dialog modally.
 */
#include "imagetools/ui/PreviewFileDialog.h"

#include "imagetools/ui/Pict.h"
#include "ui/PlainIconProvider.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

CPreviewFileDialog::CPreviewFileDialog(QWidget* parent, const QString& caption,
                                       const QString& directory, const QString& filter)
    : QFileDialog(parent, caption, QString(), filter), m_pPreviewPane(new QLabel(this)) {
    // The provider before the folder, so that no entry of it is read.
    CPlainIconProvider::UseFor(*this);
    if (!directory.isEmpty()) {
        setDirectory(directory);
    }
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);

    m_pPreviewPane->setObjectName(QStringLiteral("previewPane"));
    m_pPreviewPane->setFixedSize(kPreviewWidth, kPreviewHeight);
    // The pane goes into a new column after the existing ones and spans their rows: with 3 columns
    // it lands at index 3. Under another kind of layout it stays unplaced.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        grid->addWidget(m_pPreviewPane, 0, grid->columnCount(), grid->rowCount(), 1);
    }
    connect(this, &QFileDialog::currentChanged, this, &CPreviewFileDialog::ShowPreview);
}

void CPreviewFileDialog::ShowPreview(const QString& path) {
    // Reset first, so a skipped or undecodable file leaves a null image, which empties the pane
    // below.
    m_preview = QImage();
    const QString extension = QFileInfo(path).suffix().toLower();
    CPict picture;
    // Only a regular file is read: a FIFO named *.jpg would block.
    if ((extension == QLatin1String("bmp") || extension == QLatin1String("jpg")) &&
        QFileInfo(path).isFile() && picture.Load(path)) {
        m_preview = QImage(m_pPreviewPane->size(), QImage::Format_RGB32);
        // A new QImage holds uninitialised pixels; the window colour also shows through
        // transparent parts of a picture.
        m_preview.fill(m_pPreviewPane->palette().color(QPalette::Window));
        QPainter painter(&m_preview);
        picture.Render(&painter, m_preview.rect());
    }
    if (m_preview.isNull()) {
        m_pPreviewPane->clear();
    } else {
        m_pPreviewPane->setPixmap(QPixmap::fromImage(m_preview));
    }
}

namespace {

CDialogSeam::FileDialogAnswerer& PreviewAnswerer() {
    static CDialogSeam::FileDialogAnswerer answerer;
    return answerer;
}

} // namespace

QString CPreviewFileDialog::ChooseFile(const FileDialogRequest& request) {
    if (const auto& answerer = PreviewAnswerer()) {
        return answerer(request);
    }
    CPreviewFileDialog dialog(request.parent, request.caption, request.directory, request.filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Acceptance without a selected file counts as Cancel, which keeps front() off an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

void CPreviewFileDialog::SetAnswerer(CDialogSeam::FileDialogAnswerer answerer) {
    PreviewAnswerer() = std::move(answerer);
}
