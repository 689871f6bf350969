// The program's file dialogs name and draw entries from their names only:
// reading a file to guess its type blocks the whole UI on a special file
// such as /proc/kmsg.

#include "ui/DialogSeam.h"
#include "ui/PlainIconProvider.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(FileDialogTest, ListsEntriesWithoutReadingTheirContents) {
    testsupport::TempAppDir dir;
    // Contents that say PDF under a name that says nothing, and a FIFO.
    const fs::path report = dir.path() / "report";
    std::ofstream(report) << "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n";
    ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    const QString pdfType = QMimeDatabase().mimeTypeForName("application/pdf").comment();
    ASSERT_EQ(QMimeDatabase().mimeTypeForFile(QString::fromStdString(report.string())).comment(),
              pdfType);

    for (auto kind : {FileDialogRequest::Kind::OpenFile, FileDialogRequest::Kind::SaveFile}) {
        QString listedType;
        bool plainIcons = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            plainIcons = dynamic_cast<CPlainIconProvider*>(dialog->iconProvider()) != nullptr;
            auto* model = dialog->findChild<QFileSystemModel*>();
            if (model) {
                const QModelIndex index = model->index(QString::fromStdString(report.string()));
                testsupport::WaitUntil(
                    [&] {
                        QApplication::processEvents();
                        listedType = model->type(index);
                        return !listedType.isEmpty();
                    },
                    std::chrono::seconds(10));
            }
            dialog->reject();
        });
        FileDialogRequest request;
        request.kind = kind;
        request.directory = QString::fromStdString(dir.path().string());
        EXPECT_TRUE(CDialogSeam::ChooseFile(request).isEmpty());
        EXPECT_TRUE(plainIcons);
        EXPECT_FALSE(listedType.isEmpty());
        EXPECT_NE(listedType, pdfType);
    }
}

} // namespace
