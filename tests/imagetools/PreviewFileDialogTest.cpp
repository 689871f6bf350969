/*
 * Runs a real file dialog against a temporary folder and checks which files it shows a picture
 * for, and where that picture sits. One QApplication is created for the whole program before the
 * first test, since widgets cannot exist without it. The fixture writes small green pictures. The
 * tests either hand a path straight to ShowPreview or select the file in the dialog's own list,
 * then read the outcome from PreviewImage and from the label named previewPane.
 */
#include "imagetools/ui/PreviewFileDialog.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QSplitter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

class WidgetEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // instead of locals of SetUp.
        static int argc = 1;
        static char name[] = "imagetools_ui_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    // Ends the application while main is still running, not during the destruction of static
    // objects.
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

// The initialiser runs before main and so registers the environment in time; googletest owns and
// deletes the object.
[[maybe_unused]] const auto* const kWidgets =
    ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

constexpr QRgb kGreen = 0xFF00C000;

class PreviewFileDialogTest : public ::testing::Test {
protected:
    // Must stay declared before dialog, whose initialiser reads dir.path(); the dialog is then
    // also destroyed before its folder goes.
    QTemporaryDir dir;
    CPreviewFileDialog dialog{nullptr, QStringLiteral("Open"), dir.path(),
                              QStringLiteral("Image Files (*.jpg *.bmp)")};

    // The format decides the bytes and the name only the extension, so a test can make the two
    // disagree.
    QString Picture(const QString& name, const char* format) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(kGreen);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
};

struct PreviewCase {
    const char* file;
    const char* format;
    bool shown;
    friend std::ostream& operator<<(std::ostream& out, const PreviewCase& c) {
        return out << c.file;
    }
};

class PreviewFileDialogFor : public PreviewFileDialogTest,
                             public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewFileDialogFor, ShowsBitmapsAndJpegsOnly) {
    dialog.ShowPreview(Picture(GetParam().file, GetParam().format));
    const QImage& shown = dialog.PreviewImage();
    ASSERT_EQ(!shown.isNull(), GetParam().shown);
    if (GetParam().shown) {
        // The preview has this fixed size although the source is 64 x 48, so (419, 364) is its
        // last pixel.
        ASSERT_EQ(shown.size(), QSize(420, 365));
        for (QPoint at : {QPoint(0, 0), QPoint(210, 180), QPoint(419, 364)}) {
            const QRgb pixel = shown.pixel(at);
            // JPEG is lossy, so the colour may be off by up to 8.
            EXPECT_NEAR(qGreen(pixel), 0xC0, 8);
            EXPECT_LE(qRed(pixel), 8);
        }
    }
}

// The .txt case holds real JPEG data and is still not shown: the name decides, in either letter
// case.
INSTANTIATE_TEST_SUITE_P(Files, PreviewFileDialogFor,
                         ::testing::Values(PreviewCase{"X.JPG", "JPEG", true},
                                           PreviewCase{"x.jpg", "JPEG", true},
                                           PreviewCase{"Y.Bmp", "BMP", true},
                                           PreviewCase{"z.png", "PNG", false},
                                           // A PNG inside the name is no .jpg.
                                           PreviewCase{"a.jpg.png", "PNG", false},
                                           PreviewCase{"jpeg-named.txt", "JPEG", false}));

TEST_F(PreviewFileDialogTest, AnUnreadablePictureOrAFolderShowsNothingAndClearsTheLastOne) {
    dialog.ShowPreview(Picture("good.jpg", "JPEG"));
    ASSERT_FALSE(dialog.PreviewImage().isNull());
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    for (const QString& path :
         {dir.filePath("missing.jpg"), dir.filePath("folder.jpg"), QString()}) {
        // Loads a good picture in each round, so that an empty result proves the last one was
        // cleared.
        dialog.ShowPreview(Picture("good.jpg", "JPEG"));
        dialog.ShowPreview(path);
        EXPECT_TRUE(dialog.PreviewImage().isNull()) << path.toStdString();
        EXPECT_TRUE(dialog.findChild<QLabel*>("previewPane")->pixmap().isNull());
    }
}

TEST_F(PreviewFileDialogTest, SelectingAFileInTheListShowsItBesideTheList) {
    const QString path = Picture("scan.jpg", "JPEG");
    dialog.show();
    auto* list = dialog.findChild<QListView*>("listView");
    ASSERT_NE(list, nullptr);
    auto* files = qobject_cast<QFileSystemModel*>(list->model());
    ASSERT_NE(files, nullptr);
    // The folder is read in the background; click the file once it is listed.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        QCoreApplication::processEvents();
        return files->index(path).isValid();
    }));
    list->setCurrentIndex(files->index(path));
    EXPECT_FALSE(dialog.PreviewImage().isNull());

    const QWidget* pane = dialog.findChild<QLabel*>("previewPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->size(), QSize(420, 365));
    // The splitter holds the places bar and the file list or tree.
    const auto* browser = dialog.findChild<QSplitter*>("splitter");
    ASSERT_NE(browser, nullptr);
    // Compares in dialog coordinates: the pane's left edge must not lie left of the splitter's
    // right edge.
    EXPECT_GE(pane->mapTo(&dialog, QPoint(0, 0)).x(),
              browser->mapTo(&dialog, QPoint(browser->width(), 0)).x());
    EXPECT_FALSE(dialog.findChild<QLabel*>("previewPane")->pixmap().isNull());
}

} // namespace
