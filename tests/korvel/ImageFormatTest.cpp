// Drawing, sizing and gradients. Deliberately no QGuiApplication here: these
// functions must work for a caller that has none.

#include "korvel/ImageFormat.h"

#include "korvel/TestPictures.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <ostream>

namespace {

// These carry a full alpha byte because QImage::pixel() reports 0xFF alpha for Format_RGB32, so
// the tests can compare whole pixels with EXPECT_EQ instead of separate channels.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kYellow = 0xFFFFFF00;

// 640 x 480 in four quadrants: red, green over blue, yellow.
QImage Quadrants() {
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 320, 240, QColor(kRed));
    painter.fillRect(320, 0, 320, 240, QColor(kGreen));
    painter.fillRect(0, 240, 320, 240, QColor(kBlue));
    painter.fillRect(320, 240, 320, 240, QColor(kYellow));
    return image;
}

// Member order matters: quadrants builds its path from dir, so dir has to be declared first. Each
// test gets its own directory and canvas, so a test may replace target or write files without
// affecting another.
class KorvelImageFormat : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString quadrants = dir.filePath("quadrants.png");
    QImage target{200, 200, QImage::Format_RGB32};

    // PNG is lossless, which is what lets the tests expect exact quadrant colours later. A failed
    // ASSERT here keeps the test body from running. The fill is needed because a newly sized
    // QImage has uninitialised pixels.
    void SetUp() override {
        ASSERT_TRUE(Quadrants().save(quadrants));
        target.fill(kWhite);
    }

    // The painter lives only for this call, so painting on target has ended before a test reads
    // pixels or assigns a new image to it. The rectangle is a by-value copy, which gives the call
    // an address to take even when the test passes a braced list.
    int Draw(const QString& path, KorvelRect rect, int quality = 0) {
        QPainter painter(&target);
        return CImageFormat::DrawImageFromFile(&painter, path, &rect, quality);
    }

    // ASSERT_EQ leaves this helper at the first wrong pixel, so a spoiled canvas reports one
    // coordinate rather than up to 40,000. It does not stop the calling test.
    void ExpectOnlyWhite() const {
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                ASSERT_EQ(target.pixel(x, y), kWhite) << x << "," << y;
            }
        }
    }
};

class KorvelQualityFlag : public KorvelImageFormat, public ::testing::WithParamInterface<int> {};

TEST_P(KorvelQualityFlag, StretchesAPictureOntoTheRectangle) {
    EXPECT_EQ(Draw(quadrants, {0, 0, 160, 120}, GetParam()), 1);
    // At a quarter of the size each quadrant covers 80 x 60 pixels. The sample points lie well
    // away from the inner borders, so blending at quality 1 cannot change them.
    EXPECT_EQ(target.pixel(20, 15), kRed);
    EXPECT_EQ(target.pixel(140, 15), kGreen);
    EXPECT_EQ(target.pixel(20, 105), kBlue);
    EXPECT_EQ(target.pixel(140, 105), kYellow);
    // Right and bottom are exclusive: (159, 119) is the last painted pixel, while column 160 and
    // row 120 stay white.
    EXPECT_EQ(target.pixel(159, 119), kYellow);
    EXPECT_EQ(target.pixel(160, 60), kWhite);
    EXPECT_EQ(target.pixel(80, 120), kWhite);
}

// With top 120 and bottom 0 the picture still covers rows 0 to 119, but mirrored vertically. Row
// 15 then shows the lower half of the source, blue and yellow; left and right keep their places.
TEST_P(KorvelQualityFlag, TurnsThePictureUpsideDownWhenBottomIsAboveTop) {
    Draw(quadrants, {0, 120, 160, 0}, GetParam());
    EXPECT_EQ(target.pixel(20, 15), kBlue);
    EXPECT_EQ(target.pixel(140, 15), kYellow);
    EXPECT_EQ(target.pixel(20, 105), kRed);
    EXPECT_EQ(target.pixel(140, 105), kGreen);
    EXPECT_EQ(target.pixel(80, 125), kWhite);
}

INSTANTIATE_TEST_SUITE_P(DefaultAndSmooth, KorvelQualityFlag, ::testing::Values(0, 1));

// Four source pixels map to one target pixel, so column 79 comes from source columns 316 to 319,
// still red, and column 80 from 320 to 323, already green. Rows 59 and 60 straddle source row 240
// in the same way.
TEST_F(KorvelImageFormat, NearestSamplingKeepsTheQuadrantEdgesSharp) {
    Draw(quadrants, {0, 0, 160, 120});
    EXPECT_EQ(target.pixel(79, 59), kRed);
    EXPECT_EQ(target.pixel(80, 59), kGreen);
    EXPECT_EQ(target.pixel(79, 60), kBlue);
}

TEST_F(KorvelImageFormat, DrawsUnscaledAtTheCornerWhenLeftIsNotLessThanRight) {
    // The first rectangle has equal left and right; the second has right below left although its
    // height is positive. Both must ignore right and bottom and draw 640 x 480 from (20, 30),
    // which needs a canvas larger than the usual 200 x 200.
    for (KorvelRect rect : {KorvelRect{20, 30, 20, 30}, KorvelRect{20, 30, 5, 90}}) {
        target = QImage(700, 540, QImage::Format_RGB32);
        target.fill(kWhite);
        Draw(quadrants, rect);
        EXPECT_EQ(target.pixel(20, 30), kRed);
        EXPECT_EQ(target.pixel(19, 30), kWhite);
        EXPECT_EQ(target.pixel(20, 29), kWhite);
        EXPECT_EQ(target.pixel(20 + 320, 30 + 239), kGreen);
        EXPECT_EQ(target.pixel(20 + 639, 30 + 479), kYellow);
        EXPECT_EQ(target.pixel(20 + 640, 30 + 479), kWhite);
        EXPECT_EQ(target.pixel(20 + 639, 30 + 480), kWhite);
    }
}

// Draw() would create an untransformed painter, so this test supplies its own. Halving 320 x 240
// gives 160 x 120 device pixels; (165, 60) would be painted if the scale were ignored.
TEST_F(KorvelImageFormat, RectangleIsInThePaintersLogicalCoordinates) {
    QPainter painter(&target);
    painter.scale(0.5, 0.5);
    KorvelRect rect{0, 0, 320, 240};
    CImageFormat::DrawImageFromFile(&painter, quadrants, &rect, 0);
    painter.end();
    EXPECT_EQ(target.pixel(140, 105), kYellow);
    EXPECT_EQ(target.pixel(165, 60), kWhite);
}

TEST_F(KorvelImageFormat, SmoothQualityAveragesWhenShrinking) {
    // One-pixel stripes shrunk fourfold: sampling picks whole stripes,
    // smoothing blends them to grey.
    QImage stripes(640, 480, QImage::Format_RGB32);
    for (int x = 0; x < 640; ++x) {
        for (int y = 0; y < 480; ++y) {
            stripes.setPixel(x, y, x % 2 == 0 ? 0xFF000000 : kWhite);
        }
    }
    const QString path = dir.filePath("stripes.png");
    ASSERT_TRUE(stripes.save(path));

    Draw(path, {0, 0, 160, 120}, 0);
    const int sampled = qRed(target.pixel(50, 50));
    EXPECT_TRUE(sampled == 0 || sampled == 255) << sampled;
    Draw(path, {0, 0, 160, 120}, 1);
    // Equal parts of 0 and 255 average 127.5; the margin of 20 leaves room for the filter's
    // weighting.
    EXPECT_NEAR(qRed(target.pixel(50, 50)), 128, 20);
}

TEST_F(KorvelImageFormat, UnreadableFilesDrawNothing) {
    const QString garbage = dir.filePath("garbage.jpg");
    // The explicit length is required because the data contains a zero byte, at which a plain C
    // string would end.
    ASSERT_TRUE(testpictures::WriteBytes(garbage, QByteArray("BM\x10\x00not a picture", 18)));
    for (const QString& path : {dir.filePath("missing.bmp"), garbage, QString()}) {
        EXPECT_EQ(Draw(path, {0, 0, 160, 120}, 1), 1);
        // An empty rectangle takes the unscaled path, so both ways of drawing meet each bad file.
        // The result is 1 even when nothing is drawn, so only the white canvas proves the outcome.
        EXPECT_EQ(Draw(path, {20, 20, 20, 20}), 1);
    }
    EXPECT_EQ(CImageFormat::DrawImageFromFile(nullptr, quadrants, nullptr, 0), 1);
    ExpectOnlyWhite();
}

TEST_F(KorvelImageFormat, MissingOrBrokenFileMeasuresZeroByZero) {
    const QString garbage = dir.filePath("garbage.png");
    ASSERT_TRUE(testpictures::WriteBytes(garbage, "\x89PNG but not really"));
    for (const QString& path : {dir.filePath("missing.bmp"), garbage}) {
        // Starting from 7 x 7 shows that the call itself writes the zeros.
        KorvelSize size{7, 7};
        EXPECT_EQ(CImageFormat::GetImageSize(path, size), 1);
        EXPECT_EQ(size.cx, 0);
        EXPECT_EQ(size.cy, 0);
    }
}

struct FormatCase {
    const char* file;
    const char* writer; // Qt format to write with; null for the hand-made GIF
    int tolerance;      // JPEG is lossy
    friend std::ostream& operator<<(std::ostream& out, const FormatCase& c) {
        return out << c.file;
    }
};

class KorvelReadsFormat : public KorvelImageFormat,
                          public ::testing::WithParamInterface<FormatCase> {};

TEST_P(KorvelReadsFormat, MeasuresAndDrawsIt) {
    const FormatCase& c = GetParam();
    const QString path = dir.filePath(c.file);
    const QRgb colour = qRgb(200, 40, 90);
    if (c.writer != nullptr) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(colour);
        // Naming the writer overrides the file extension, which is how PNG data ends up in a .jpg
        // file.
        ASSERT_TRUE(picture.save(path, c.writer));
    } else {
        ASSERT_TRUE(testpictures::WriteBytes(path, testpictures::SolidGif(64, 48, colour)));
    }

    KorvelSize size{};
    CImageFormat::GetImageSize(path, size);
    EXPECT_EQ(size.cx, 64);
    EXPECT_EQ(size.cy, 48);

    // The target is 32 x 24, half the picture's size, with (26, 22) at its centre. A solid colour
    // makes the result independent of how scaling samples.
    Draw(path, {10, 10, 42, 34});
    const QRgb drawn = target.pixel(26, 22);
    EXPECT_NEAR(qRed(drawn), qRed(colour), c.tolerance);
    EXPECT_NEAR(qGreen(drawn), qGreen(colour), c.tolerance);
    EXPECT_NEAR(qBlue(drawn), qBlue(colour), c.tolerance);
    EXPECT_EQ(target.pixel(42, 22), kWhite);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, KorvelReadsFormat,
    ::testing::Values(FormatCase{"p.bmp", "BMP", 0}, FormatCase{"p.jpg", "JPEG", 6},
                      FormatCase{"p.png", "PNG", 0}, FormatCase{"p.gif", nullptr, 0},
                      FormatCase{"p.tif", "TIFF", 0},
                      // Told apart by content, whatever the name says.
                      FormatCase{"png-named.jpg", "PNG", 0}, FormatCase{"noextension", "BMP", 0}),
    [](const auto& param) {
        std::string name = param.param.file;
        for (char& ch : name) {
            // GoogleTest accepts only letters, digits and underscores in parameter names, so
            // "png-named.jpg" becomes "png_named_jpg". The cast matters because isalnum is
            // undefined for negative char values.
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

// COLORREF is 0x00BBGGRR.
constexpr COLORREF kOrange = 0x000080FF; // red 255, green 128, blue 0
constexpr COLORREF kTeal = 0x00A08000;   // red 0, green 128, blue 160
// The same two colours in QRgb order, 0xAARRGGBB, so red and blue trade places: 0x00A08000 becomes
// 0xFF0080A0.
constexpr QRgb kOrangeRgb = 0xFFFF8000;
constexpr QRgb kTealRgb = 0xFF0080A0;

class KorvelGradient : public KorvelImageFormat {
protected:
    // The high argument sets the top byte of the first colour only. Tests pass either 0 or the
    // default 0xFF and expect the same opaque orange.
    void Fill(KorvelRect rect, int direction, COLORREF high = 0xFF000000) {
        QPainter painter(&target);
        CImageFormat::FillRectWithGradientBrush(&painter, &rect, kOrange | high, kTeal, direction);
    }
};

TEST_F(KorvelGradient, VerticalRunsFromTopRowToBottomRow) {
    Fill({10, 50, 60, 150}, 1, 0);
    for (int x : {10, 35, 59}) {
        EXPECT_EQ(target.pixel(x, 50), kOrangeRgb);
        EXPECT_EQ(target.pixel(x, 149), kTealRgb);
    }
    // Green is 128 at both ends, so it must hold steady. Row 100 is 50 steps into the 99 between
    // first and last row, which puts red near 126.
    EXPECT_NEAR(qGreen(target.pixel(30, 100)), 128, 2);
    EXPECT_NEAR(qRed(target.pixel(30, 100)), 128, 4);
    EXPECT_EQ(target.pixel(30, 49), kWhite);
    EXPECT_EQ(target.pixel(30, 150), kWhite);
    EXPECT_EQ(target.pixel(60, 100), kWhite);
}

TEST_F(KorvelGradient, HorizontalRunsFromLeftColumnToRightColumnAndIgnoresTheHighByte) {
    Fill({20, 0, 120, 10}, 0);
    for (int y : {0, 9}) {
        EXPECT_EQ(target.pixel(20, y), kOrangeRgb);
        EXPECT_EQ(target.pixel(119, y), kTealRgb);
    }
    EXPECT_EQ(target.pixel(19, 5), kWhite);
    EXPECT_EQ(target.pixel(120, 5), kWhite);
    EXPECT_EQ(target.pixel(50, 10), kWhite);
}

// Direction 2 splits the 100 rows into halves that each reach their end colour exactly, so teal
// appears on both row 49 and row 50.
TEST_F(KorvelGradient, TwoBandsGoThereAndBack) {
    Fill({0, 0, 10, 100}, 2);
    EXPECT_EQ(target.pixel(5, 0), kOrangeRgb);
    EXPECT_EQ(target.pixel(5, 49), kTealRgb);
    EXPECT_EQ(target.pixel(5, 50), kTealRgb);
    EXPECT_EQ(target.pixel(5, 99), kOrangeRgb);
    EXPECT_EQ(target.pixel(5, 100), kWhite);
}

TEST_F(KorvelGradient, OtherDirectionsAndEmptyRectanglesDrawNothing) {
    Fill({0, 0, 100, 100}, 5);
    Fill({0, 0, 100, 100}, -1);
    // One rectangle has no width and the other has its bottom above its top. Unlike picture
    // drawing, which flips in the second case, the gradient paints nothing.
    Fill({50, 50, 50, 150}, 1);
    Fill({50, 150, 100, 50}, 0);
    ExpectOnlyWhite();
}

} // namespace
