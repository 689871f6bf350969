/*
 * Checks that CPict loads a picture from a file or from memory and stretches it over a rectangle
 * through a QPainter. The tests encode a small red-over-blue image, load it, render it onto a
 * white 100 x 100 target and sample pixels. A failed load has to drop the earlier picture, after
 * which Render returns false and leaves the target white.
 */
#include "imagetools/ui/Pict.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <ostream>

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;

// 40 x 30: red over blue.
QImage RedOverBlue() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(kBlue);
    // The painter is a temporary that ends with this statement, so it has let go of the image
    // before the return.
    QPainter(&image).fillRect(0, 0, 40, 15, QColor(kRed));
    return image;
}

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// JPEG is lossy, so its colours may be off by up to 8 per channel; the BMP and PNG tests compare
// exactly.
bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
           std::abs(qBlue(a) - qBlue(b)) <= 8;
}

class PictTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QImage target{100, 100, QImage::Format_RGB32};
    CPict pict;

    void SetUp() override { target.fill(kWhite); }

    bool Render(QRect rect) {
        QPainter painter(&target);
        return pict.Render(&painter, rect);
    }
};

TEST_F(PictTest, LoadsAFileAndStretchesItOverTheRectangle) {
    const QString path = dir.filePath("picture.bmp");
    ASSERT_TRUE(RedOverBlue().save(path));
    ASSERT_TRUE(pict.Load(path));
    EXPECT_EQ(pict.Size(), QSize(40, 30));

    // The rectangle covers columns 10 to 89 and rows 20 to 39, with red in the upper ten rows. The
    // three white samples lie just outside it.
    EXPECT_TRUE(Render(QRect(10, 20, 80, 20)));
    EXPECT_EQ(target.pixel(12, 22), kRed);
    EXPECT_EQ(target.pixel(88, 37), kBlue);
    EXPECT_EQ(target.pixel(9, 30), kWhite);
    EXPECT_EQ(target.pixel(90, 30), kWhite);
    EXPECT_EQ(target.pixel(50, 40), kWhite);
}

TEST_F(PictTest, LoadsAPictureHeldInMemory) {
    ASSERT_TRUE(pict.LoadFromMemory(Encoded(RedOverBlue(), "JPEG")));
    EXPECT_TRUE(Render(QRect(0, 0, 100, 100)));
    EXPECT_TRUE(Near(target.pixel(50, 10), kRed));
    EXPECT_TRUE(Near(target.pixel(50, 90), kBlue));
}

TEST_F(PictTest, StaysUprightUnderAPageWhoseYAxisPointsUp) {
    ASSERT_TRUE(pict.LoadFromMemory(Encoded(RedOverBlue(), "PNG")));
    QPainter painter(&target);
    painter.translate(0, 100);
    // Page y now maps to device row 100 - y, so y = 100 is the top edge. The rectangle below has
    // height 1 - 100 + 1 = -98, which Render must accept without flipping the picture.
    painter.scale(1, -1);
    // As a twips page gives it: top above bottom in y-up coordinates.
    EXPECT_TRUE(pict.Render(&painter, QRect(QPoint(0, 100), QPoint(99, 1))));
    painter.end();
    EXPECT_EQ(target.pixel(50, 5), kRed);
    EXPECT_EQ(target.pixel(50, 95), kBlue);
}

struct FailingLoad {
    const char* name;
    bool fromFile;
    QByteArray bytes; // file content or memory block; no file at all when null
    friend std::ostream& operator<<(std::ostream& out, const FailingLoad& c) {
        return out << c.name;
    }
};

class PictFailure : public PictTest, public ::testing::WithParamInterface<FailingLoad> {};

TEST_P(PictFailure, DiscardsThePreviousPictureAndRendersNothing) {
    // Loads a good picture first, so a failed load that kept it would show up in Render.
    ASSERT_TRUE(pict.LoadFromMemory(Encoded(RedOverBlue(), "BMP")));
    const FailingLoad& c = GetParam();
    if (c.fromFile) {
        const QString path = dir.filePath("picture.jpg");
        if (!c.bytes.isNull()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        EXPECT_FALSE(pict.Load(path));
    } else {
        EXPECT_FALSE(pict.LoadFromMemory(c.bytes));
    }
    EXPECT_FALSE(Render(QRect(0, 0, 100, 100)));
    EXPECT_EQ(target.pixel(50, 10), kWhite);
}

// GarbageMemory passes its length because the literal holds a zero byte. EmptyFile uses "" because
// that array is empty but not null, so the file is created.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictFailure,
    ::testing::Values(FailingLoad{"MissingFile", true, QByteArray()},
                      FailingLoad{"GarbageFile", true, QByteArray("\xFF\xD8 no JPEG after all")},
                      FailingLoad{"EmptyFile", true, QByteArray("")},
                      FailingLoad{"GarbageMemory", false, QByteArray("BM\x36\x00 truncated", 13)},
                      FailingLoad{"EmptyMemory", false, QByteArray()}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PictTest, RendersNothingBeforeAnyLoad) {
    EXPECT_FALSE(Render(QRect(0, 0, 100, 100)));
    EXPECT_EQ(target.pixel(50, 50), kWhite);
}

} // namespace
