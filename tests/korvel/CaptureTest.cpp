// Window-area capture. Runs on the offscreen platform under CTest, and again
// on a private Xvfb server where the capture reads the real screen.

#include "korvel/ImageFormat.h"

#include "support/TestSupport.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRasterWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "korvel_capture_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QGuiApplication> m_app;
};

[[maybe_unused]] const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

class SolidWindow : public QRasterWindow {
public:
    explicit SolidWindow(QColor colour) : m_colour(colour) {}
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(0, 0), size()), m_colour);
        painted = true;
    }

private:
    QColor m_colour;
};

std::unique_ptr<SolidWindow> ShowWindow(QColor colour, QRect geometry) {
    auto window = std::make_unique<SolidWindow>(colour);
    window->setFlag(Qt::FramelessWindowHint);
    window->setGeometry(geometry);
    window->show();
    const bool shown = testsupport::WaitUntil([&window] {
        QCoreApplication::processEvents();
        return window->isExposed() && window->painted;
    });
    EXPECT_TRUE(shown);
    QGuiApplication::sync();
    return window;
}

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// A 302 x 200 window captures ((302 + 166) / 4) * 4 = 468 by 256 pixels, the
// window's upper-left corner landing at (41, 56).
const QRect kWindow(400, 300, 302, 200);
constexpr QSize kCapture(468, 256);

class KorvelCapture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<SolidWindow> window = ShowWindow(Qt::red, kWindow);
};

struct TypeCase {
    int type;
    const char* extension;
    const char* writtenAs; // reader format of the written file; null when none is written
    friend std::ostream& operator<<(std::ostream& out, const TypeCase& c) {
        return out << "type " << c.type;
    }
};

class KorvelSaveType : public KorvelCapture, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(KorvelSaveType, AppendsTheExtensionAndWritesWhenQtHasAnEncoder) {
    const TypeCase& c = GetParam();
    const QString base = dir.filePath("shot");
    QString path = base;
    EXPECT_EQ(CImageFormat::SaveImageToFile(c.type, path, window.get()), 1);
    EXPECT_EQ(path, base + c.extension);
    if (c.writtenAs == nullptr) {
        EXPECT_FALSE(QFileInfo::exists(path));
        return;
    }
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), QByteArray(c.writtenAs));
    const QImage shot = reader.read();
    ASSERT_EQ(shot.size(), kCapture);
    // JPEG blurs the window's edges; the lossless formats keep every pixel.
    const int tolerance = c.type == 3 ? 8 : 0;
    const int inset = c.type == 3 ? 8 : 0;
    EXPECT_TRUE(Near(shot.pixel(41 + inset, 56 + inset), qRgb(255, 0, 0), tolerance));
    EXPECT_TRUE(Near(shot.pixel(41 + 301 - inset, 56 + 199 - inset), qRgb(255, 0, 0), tolerance));
    EXPECT_TRUE(Near(shot.pixel(41 + 302 + inset, 56 + 100), qRgb(0, 0, 0), tolerance));
    if (c.type == 2) {
        EXPECT_EQ(shot.depth(), 32); // Qt reads 24-bit BMP into 32-bit images
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(static_cast<unsigned char>(file.readAll().at(28)), 24); // bits per pixel
    }
}

INSTANTIATE_TEST_SUITE_P(Types, KorvelSaveType,
                         ::testing::Values(TypeCase{1, ".png", "png"}, TypeCase{2, ".bmp", "bmp"},
                                           TypeCase{3, ".jpg", "jpeg"},
                                           // Qt reads GIF but has no encoder for it.
                                           TypeCase{4, ".gif", nullptr},
                                           TypeCase{5, ".tif", "tiff"}, TypeCase{0, ".png", "png"},
                                           TypeCase{9, ".png", "png"}));

TEST_F(KorvelCapture, NoWindowWritesNothingButStillNamesTheFile) {
    QString path = dir.filePath("none");
    EXPECT_EQ(CImageFormat::SaveImageToFile(3, path, nullptr), 1);
    EXPECT_EQ(path, dir.filePath("none.jpg"));
    EXPECT_FALSE(QFileInfo::exists(path));
}

// On a real X server the area around the window is the screen's: a
// neighbouring window shows. The offscreen platform can hand out only a
// window's own pixels, so there the surroundings stay black.
TEST_F(KorvelCapture, TheAreaAroundTheWindowComesFromTheScreen) {
    auto neighbour = ShowWindow(Qt::blue, QRect(kWindow.left() - 30, kWindow.top(), 30, 100));
    QString path = dir.filePath("around");
    CImageFormat::SaveImageToFile(1, path, window.get());
    const QImage shot(path);
    ASSERT_EQ(shot.size(), kCapture);
    const QRgb left = shot.pixel(41 - 15, 56 + 50);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        EXPECT_EQ(left, qRgb(0, 0, 255));
    } else {
        EXPECT_EQ(left, qRgb(0, 0, 0));
    }
    EXPECT_EQ(shot.pixel(41, 56), qRgb(255, 0, 0));
}

TEST_F(KorvelCapture, AreaBeyondTheScreenEdgeIsBlack) {
    window->setPosition(10, 20);
    ASSERT_TRUE(testsupport::WaitUntil([this] {
        QCoreApplication::processEvents();
        return window->position() == QPoint(10, 20);
    }));
    QString path = dir.filePath("corner");
    CImageFormat::SaveImageToFile(1, path, window.get());
    const QImage shot(path);
    ASSERT_EQ(shot.size(), kCapture);
    EXPECT_EQ(shot.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(41, 56), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(41 + 301, 56 + 199), qRgb(255, 0, 0));
}

} // namespace
