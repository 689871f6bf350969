/*
 * Checks a picture adjustment that rewrites the file and appends the original pixels and the
 * settings behind the picture, so that a later adjustment can start from the original again. The
 * fixture's AdjustAndSave runs the steps in the order they depend on, and the tests then look at
 * decoded pixels and at raw file bytes. For the 5 x 3 colour picture used here the appended
 * trailer is 56 bytes: 48 of padded pixel rows and 8 of settings.
 */
#include "imagetools/ImageAdjust.h"

#include "support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace {

namespace fs = std::filesystem;

// A 5 x 3 picture (rows of 15 bytes, padded to 16) with distinct values.
cv::Mat Gradient(int channels = 3) {
    cv::Mat image(3, 5, CV_MAKETYPE(CV_8U, channels));
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols * channels; ++x) {
            // The largest value with three channels is 10 + 32 + 42 = 84, so nothing wraps in 8
            // bits and adding 50 does not reach the limit of 255.
            image.ptr(y)[x] = static_cast<uint8_t>(10 + 16 * y + 3 * x);
        }
    }
    return image;
}

std::vector<uint8_t> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

class ImageAdjustTest : public ::testing::Test {
protected:
    // What one OK of the dialog does: load, read the trailer, adjust, save,
    // append.
    void AdjustAndSave(const fs::path& path, int brightness, int contrast) {
        AdjustablePicture source = LoadAdjustablePicture(path.string());
        ASSERT_TRUE(source.IsLoaded());
        int b = 0;
        int c = 0;
        // Has to come before the adjustment: when the file carries a trailer, this replaces the
        // shown pixels in source with the original ones, which keeps a second run from building on
        // the first.
        ASSERT_NE(ReadAdjustTrailer(path.string(), source, b, c), TrailerRead::OpenFailed);
        AdjustablePicture adjusted;
        AdjustPicture(source, adjusted, brightness, contrast);
        ASSERT_TRUE(SaveAdjustedPicture(path.string(), adjusted));
        // Comes last because saving rewrites the file. It is given source, not adjusted, so the
        // trailer holds the unadjusted pixels.
        ASSERT_EQ(AppendAdjustTrailer(path.string(), source, brightness, contrast),
                  TrailerWrite::Written);
    }

    testsupport::TempAppDir dir;
};

TEST(ImageAdjustFormula, ValuesAtTheEdgesOfTheRanges) {
    struct Case {
        int source, brightness, contrast, expected;
    };
    // The expected values follow source * (100 + contrast) / 100 + brightness, cut to 0..255 and
    // without rounding up: 3 at contrast 33 is 3.99 and stays 3, while 200 at contrast -100 and
    // brightness 40 leaves just the 40.
    for (Case c : {Case{0, 255, 0, 255}, Case{200, 255, 0, 255}, Case{200, -255, 0, 0},
                   Case{0, 0, 0, 0}, Case{123, 0, 0, 123}, Case{255, 0, 0, 255},
                   Case{200, 40, -100, 40}, Case{17, -30, -100, 0}, Case{100, 0, 50, 150},
                   Case{100, 0, 100, 200}, Case{101, 0, 30, 131}, Case{3, 0, 33, 3}}) {
        EXPECT_EQ(AdjustValue(static_cast<uint8_t>(c.source), c.brightness, c.contrast), c.expected)
            << c.source << " " << c.brightness << " " << c.contrast;
    }
}

TEST_F(ImageAdjustTest, BitmapKeepsItsRowPaddingAndBlueGreenRedOrder) {
    const fs::path path = dir.path() / "p.bmp";
    ASSERT_TRUE(cv::imwrite(path.string(), Gradient()));
    AdjustablePicture picture = LoadAdjustablePicture(path.string());
    ASSERT_EQ(picture.nChannels, 3);
    EXPECT_EQ(picture.RowBytes(), 16u);
    ASSERT_EQ(picture.pixels.size(), 48u);
    EXPECT_EQ(picture.pixels[0], 10);       // first blue
    EXPECT_EQ(picture.pixels[15], 0);       // padding
    EXPECT_EQ(picture.pixels[16], 10 + 16); // second row
}

TEST_F(ImageAdjustTest, TwoAdjustmentsOfABitmapNeverCompound) {
    const fs::path path = dir.path() / "p.bmp";
    ASSERT_TRUE(cv::imwrite(path.string(), Gradient()));
    const auto original = Bytes(path);

    AdjustAndSave(path, 50, 0);
    AdjustAndSave(path, 50, 0);

    // The picture is the original adjusted once, followed by the original
    // pixels and the settings.
    cv::Mat shown = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(shown.ptr(0)[0], 60);
    // The last byte of row 2 was 84; one adjustment gives 134, two on top of each other would give
    // 184.
    EXPECT_EQ(shown.ptr(2)[14], 10 + 32 + 42 + 50);
    AdjustablePicture source = LoadAdjustablePicture(path.string());
    int b = 0;
    int c = 0;
    ASSERT_EQ(ReadAdjustTrailer(path.string(), source, b, c), TrailerRead::Read);
    EXPECT_EQ(b, 50);
    EXPECT_EQ(c, 0);
    EXPECT_EQ(source.pixels[0], 10);
    // Room for one trailer only; a second one would add another 56 bytes.
    EXPECT_EQ(Bytes(path).size(), original.size() + 48 + 8);
}

TEST_F(ImageAdjustTest, JpegGetsANewTrailerEachTime) {
    const fs::path path = dir.path() / "p.jpg";
    ASSERT_TRUE(cv::imwrite(path.string(), Gradient()));
    AdjustAndSave(path, 10, 0);
    AdjustablePicture probe = LoadAdjustablePicture(path.string());
    int b = 0;
    int c = 0;
    // Bytes 2-5 of a JPEG give no trailer start, so the next adjustment
    // starts from the pixels shown.
    EXPECT_EQ(ReadAdjustTrailer(path.string(), probe, b, c), TrailerRead::None);
    EXPECT_EQ(b, 0);
    AdjustAndSave(path, 10, 0);
    // One trailer only, right after the rewritten picture's end marker.
    const auto bytes = Bytes(path);
    const size_t pictureEnd = bytes.size() - 48 - 8;
    EXPECT_EQ(bytes[pictureEnd - 2], 0xFF);
    EXPECT_EQ(bytes[pictureEnd - 1], 0xD9);
    // The settings begin with the brightness, here 10.
    EXPECT_EQ(bytes[bytes.size() - 8], 10);
    EXPECT_FALSE(cv::imread(path.string()).empty());
}

TEST_F(ImageAdjustTest, DamagedTrailerCountsAsNone) {
    const fs::path path = dir.path() / "p.bmp";
    ASSERT_TRUE(cv::imwrite(path.string(), Gradient()));
    AdjustAndSave(path, 20, 5);
    const auto good = Bytes(path);
    // Bytes 2 to 5 of a BMP hold its file size, low byte first, and that is also where the trailer
    // starts.
    const uint32_t bmpSize = good[2] | good[3] << 8 | good[4] << 16 | good[5] << 24;

    struct Damage {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Damage> damages;
    // Each damage breaks the match between the start given by bytes 2 to 5 and the bytes left
    // after it. Cutting 3 leaves 53 instead of 56, one byte more makes 57, and moving the start by
    // 4 leaves 52.
    damages.push_back({"cut short", {good.begin(), good.end() - 3}});
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    damages.push_back({"one byte more", longer});
    std::vector<uint8_t> tiny = good;
    tiny[2] = 1;
    tiny[3] = tiny[4] = tiny[5] = 0;
    damages.push_back({"start inside the header", tiny});
    std::vector<uint8_t> shifted = good;
    shifted[2] = static_cast<uint8_t>(bmpSize + 4);
    damages.push_back({"start moved", shifted});
    for (const Damage& d : damages) {
        WriteBytes(path, d.bytes);
        AdjustablePicture picture = LoadAdjustablePicture(path.string());
        ASSERT_TRUE(picture.IsLoaded()) << d.what;
        const auto before = picture.pixels;
        int b = 0;
        int c = 0;
        EXPECT_EQ(ReadAdjustTrailer(path.string(), picture, b, c), TrailerRead::None) << d.what;
        // A refused trailer must leave the loaded pixels untouched, or the next adjustment would
        // start from a mixture.
        EXPECT_EQ(picture.pixels, before) << d.what;
        EXPECT_EQ(b, 0) << d.what;
    }
}

TEST_F(ImageAdjustTest, MissingOrUndecodableFiles) {
    AdjustablePicture none = LoadAdjustablePicture((dir.path() / "missing.bmp").string());
    EXPECT_FALSE(none.IsLoaded());
    int b = 0;
    int c = 0;
    EXPECT_EQ(ReadAdjustTrailer((dir.path() / "missing.bmp").string(), none, b, c),
              TrailerRead::OpenFailed);
    // Saving an unloaded picture has to fail without leaving an empty file behind.
    EXPECT_FALSE(SaveAdjustedPicture((dir.path() / "x.bmp").string(), none));
    EXPECT_FALSE(fs::exists(dir.path() / "x.bmp"));
    WriteBytes(dir.path() / "junk.jpg", {1, 2, 3});
    EXPECT_FALSE(LoadAdjustablePicture((dir.path() / "junk.jpg").string()).IsLoaded());
}

TEST_F(ImageAdjustTest, GreyPictureKeepsOneChannel) {
    const fs::path path = dir.path() / "g.png";
    ASSERT_TRUE(cv::imwrite(path.string(), Gradient(1)));
    AdjustAndSave(path, 255, 0);
    cv::Mat shown = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(shown.channels(), 1);
    // Brightness 255 lifts every grey value to 255. countNonZero accepts single-channel pictures
    // only, so it relies on the channel check before it.
    EXPECT_EQ(cv::countNonZero(shown != 255), 0);
}

} // namespace
