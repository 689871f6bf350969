/*
 * Exercises the functions that rewrite picture files on disk: widening 16-bit bitmaps to 24 bits,
 * cropping, labelling and converting to another format. Each test writes a generated bitmap, calls
 * one function on its path and reads the file back, either as raw bytes or through OpenCV. The
 * functions replace the file itself, except conversion, which writes the target and then removes
 * the source. Failure is tested as closely as success, because a failed step has to leave the
 * source file byte for byte as it was.
 */
#include "devicelink/ImageFileOps.h"

#include "imaging/BitmapFiles.h"
#include "support/TestSupport.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

using namespace imagingtest;
namespace fs = std::filesystem;

namespace {

// The white pixels of a picture: their count and bounding box.
struct Lit {
    int count = 0;
    cv::Rect box;
    bool allPureWhite = true;
};

// Expects three 8-bit channels. Whatever is not pure black counts as lit, and allPureWhite tells
// whether a grey or coloured pixel was among them.
Lit LitPixels(const cv::Mat& image) {
    Lit lit;
    // Starts with an inside-out box, so the first lit pixel sets all four edges.
    int x0 = image.cols, y0 = image.rows, x1 = -1, y1 = -1;
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            cv::Vec3b p = image.at<cv::Vec3b>(y, x);
            if (p == cv::Vec3b(0, 0, 0)) {
                continue;
            }
            lit.allPureWhite = lit.allPureWhite && p == cv::Vec3b(255, 255, 255);
            ++lit.count;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    // x1 and y1 are the last lit column and row, hence the + 1; without lit pixels the box is
    // empty.
    lit.box = lit.count > 0 ? cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1) : cv::Rect();
    return lit;
}

class ImageFileOpsTest : public ::testing::Test {
protected:
    fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::path path = m_dir.path() / name;
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }

    // Makes the next replacement of `path` fail: a folder sits where the
    // new content would be written.
    void BlockReplacement(const fs::path& path) {
        // For f.bmp the blocking folder is f.bmp.part, in the same directory.
        fs::path part = path;
        part += ".part";
        // Does nothing when the folder is already there, so a test may block the same path twice.
        fs::create_directory(part);
    }

    testsupport::TempAppDir m_dir;
};

TEST_F(ImageFileOpsTest, SixteenBitPixelsAreWidenedWithTheirOwnLowBits) {
    struct Case {
        uint16_t value;
        Bgr expected;
    };
    // r5 = 16 gives 0x80 (not 0x84): the low bits repeat the channel's own
    // lowest bits, not its top bits.
    const Case cases[] = {
        {0x0000, {0x00, 0x00, 0x00}}, {0xFFFF, {0xFF, 0xFF, 0xFF}}, {0x8000, {0x00, 0x00, 0x80}},
        {0x0400, {0x00, 0x80, 0x00}}, {0x0010, {0x80, 0x00, 0x00}}, {0x0821, {0x09, 0x05, 0x09}},
        {0xF81F, {0xFF, 0x00, 0xFF}}, {0x07E0, {0x00, 0xFF, 0x00}}, {0x3A6B, {0x5B, 0x4F, 0x3F}},
    };
    constexpr int kWidth = 3;
    constexpr int kHeight = 3;
    // Lays the nine cases out row by row: case 5 is at x = 2, y = 1. For 0x0821 each channel holds
    // 1, which gives 1 << 3 | 1 = 9 for red and blue and 1 << 2 | 1 = 5 for green.
    auto value = [&](int x, int y) { return cases[static_cast<size_t>(y * kWidth + x)].value; };
    fs::path path = Write("p16.bmp", Bitmap16(kWidth, kHeight, value));
    ASSERT_TRUE(ConvertBmp16To24(path.string()));

    std::vector<uint8_t> out = ReadFile(path);
    // Three pixels make 9 bytes, padded to 12, so the whole file has 54 + 36 = 90 bytes. The masks
    // and the 0xEE padding of the source must be gone.
    ASSERT_EQ(out.size(), 54u + 12u * kHeight);
    EXPECT_EQ(Get32(out, 2), out.size());
    EXPECT_EQ(Get32(out, 10), 54u);
    EXPECT_EQ(Get32(out, 14), 40u);
    EXPECT_EQ(Get32(out, 18), 3u);
    EXPECT_EQ(Get32(out, 22), 3u);
    EXPECT_EQ(out[26], 1);
    EXPECT_EQ(out[28], 24);
    EXPECT_EQ(Get32(out, 30), 0u);
    EXPECT_EQ(Get32(out, 34), 12u * kHeight);
    for (size_t at : {38u, 42u, 46u, 50u}) {
        EXPECT_EQ(Get32(out, at), 0u) << at;
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Case& c = cases[static_cast<size_t>(y * kWidth + x)];
            Bgr got = PixelOf24(out, x, y);
            EXPECT_EQ(got, c.expected) << std::hex << c.value;
        }
        // Rows of 9 bytes padded with zeros to 12.
        size_t row = 54 + static_cast<size_t>(y) * 12;
        EXPECT_EQ(out[row + 9] | out[row + 10] | out[row + 11], 0);
    }
}

TEST_F(ImageFileOpsTest, SixteenBitConversionLeavesOtherFilesAlone) {
    // The full file has 70 + 8 * 16 = 198 bytes; without its last byte the final row is incomplete
    // and the file must be refused.
    std::vector<uint8_t> truncated = Bitmap16(8, 8, [](int, int) { return uint16_t{0x1234}; });
    truncated.resize(truncated.size() - 1);
    // A cut 16-bit file, one that is 24-bit already, a bare signature and 200 zero bytes: each
    // must give false and stay unchanged.
    const std::vector<std::vector<uint8_t>> files = {
        truncated,
        Bitmap24(4, 4,
                 [](int, int) {
                     return Bgr{1, 2, 3};
                 }),
        {'B', 'M', 0, 0},
        std::vector<uint8_t>(200, 0),
    };
    for (const auto& bytes : files) {
        fs::path path = Write("other.bmp", bytes);
        EXPECT_FALSE(ConvertBmp16To24(path.string()));
        EXPECT_EQ(ReadFile(path), bytes);
    }
    EXPECT_FALSE(ConvertBmp16To24((m_dir.path() / "missing.bmp").string()));
}

TEST_F(ImageFileOpsTest, CropKeepsTheRectangleClippedToThePicture) {
    auto colour = [](int x, int y) {
        return Bgr{static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y)};
    };
    fs::path path = Write("b.bmp", Bitmap24(640, 480, colour));
    // The arguments are left, top, width and height.
    ASSERT_EQ(CropImageFile(path.string(), 0, 32, 518, 430), ImageFileResult::Done);
    cv::Mat image = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(image.cols, 518);
    ASSERT_EQ(image.rows, 430);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{517, 429}, std::pair{100, 200}}) {
        // The crop began at row 32, so row y of the result is row y + 32 of the source; (517, 429)
        // comes from (517, 461).
        Bgr c = colour(x, y + 32);
        EXPECT_EQ(image.at<cv::Vec3b>(y, x), cv::Vec3b(c.b, c.g, c.r));
    }

    fs::path small = Write("s.bmp", Bitmap24(100, 100, colour));
    // From (25, 32) a 100 x 100 picture has just 75 columns and 68 rows left, so the size asked
    // for is cut down and the call still succeeds.
    ASSERT_EQ(CropImageFile(small.string(), 25, 32, 492, 140), ImageFileResult::Done);
    image = cv::imread(small.string(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(image.cols, 75);
    EXPECT_EQ(image.rows, 68);
}

TEST_F(ImageFileOpsTest, LabelIsHalfWidthWhiteTextOnItsBaseline) {
    fs::path path = Write("l.bmp", Bitmap24(518, 430, [](int, int) { return Bgr{}; }));
    // The point is the left end of the baseline, so the text rises above row 30.
    ASSERT_EQ(LabelImageFile(path.string(), "OD", 486, 30), ImageFileResult::Done);
    cv::Mat image = cv::imread(path.string(), cv::IMREAD_COLOR);
    Lit lit = LitPixels(image);

    int baseline = 0;
    // Measures the same text at normal width; the label must keep this height and have about half
    // this width.
    cv::Size full = cv::getTextSize("OD", cv::FONT_HERSHEY_SIMPLEX, 1.0, 1, &baseline);
    ASSERT_GT(lit.count, 40);
    EXPECT_TRUE(lit.allPureWhite);
    // Starts at the point, stands on the baseline, full height, half width.
    EXPECT_GE(lit.box.x, 486);
    // The first letter may begin a pixel or two to the right of the point.
    EXPECT_LE(lit.box.x, 488);
    EXPECT_EQ(lit.box.y + lit.box.height - 1, 30);
    EXPECT_GE(lit.box.height, full.height - 2);
    EXPECT_LE(lit.box.height, full.height + 1);
    EXPECT_NEAR(lit.box.width, full.width / 2, 3);
}

// Checks the leading bytes as well as the size, since a file with the right name could still hold
// another format.
TEST_F(ImageFileOpsTest, ConversionFollowsTheExtensionAndDropsTheBitmap) {
    auto colour = [](int x, int y) {
        return Bgr{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 90};
    };
    for (const char* extension : {".jpg", ".png", ".tiff"}) {
        fs::path bmp = Write("c.bmp", Bitmap24(64, 48, colour));
        fs::path target = m_dir.path() / (std::string("c") + extension);
        ASSERT_EQ(ConvertImageFile(bmp.string(), target.string()), ImageFileResult::Done);
        EXPECT_FALSE(fs::exists(bmp)) << extension;
        cv::Mat image = cv::imread(target.string(), cv::IMREAD_UNCHANGED);
        EXPECT_EQ(image.cols, 64) << extension;
        EXPECT_EQ(image.rows, 48) << extension;
        std::vector<uint8_t> head = ReadFile(target);
        // Four bytes cover the longest signature; the JPEG one has three, and the comparison runs
        // over the signature's own length.
        head.resize(4);
        const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF}, png = {0x89, 'P', 'N', 'G'},
                                   tiff = {'I', 'I', 42, 0};
        const std::vector<uint8_t>& magic = extension == std::string(".jpg")
                                                ? jpeg
                                                : (extension == std::string(".png") ? png : tiff);
        EXPECT_TRUE(std::equal(magic.begin(), magic.end(), head.begin())) << extension;
    }
}

TEST_F(ImageFileOpsTest, FailuresLeaveTheFileAsItWas) {
    std::vector<uint8_t> bytes = Bitmap24(64, 48, [](int, int) { return Bgr{9, 9, 9}; });
    fs::path path = Write("f.bmp", bytes);
    BlockReplacement(path);
    EXPECT_EQ(CropImageFile(path.string(), 0, 0, 10, 10), ImageFileResult::SaveFailed);
    // Blocks again before the second call, so the test does not depend on whether the failed crop
    // left the folder in place.
    BlockReplacement(path);
    EXPECT_EQ(LabelImageFile(path.string(), "OS", 5, 30), ImageFileResult::SaveFailed);
    EXPECT_EQ(ReadFile(path), bytes);

    fs::path jpg = m_dir.path() / "f.jpg";
    BlockReplacement(jpg);
    EXPECT_EQ(ConvertImageFile(path.string(), jpg.string()), ImageFileResult::SaveFailed);
    EXPECT_EQ(ReadFile(path), bytes);
    // An extension without a known format also counts as a failed save, and the source has to
    // survive it.
    EXPECT_EQ(ConvertImageFile(path.string(), (m_dir.path() / "f.xyz").string()),
              ImageFileResult::SaveFailed);
    EXPECT_EQ(ReadFile(path), bytes);

    // Has the signature but no usable header, so it fails on loading. That is reported apart from
    // a failed save, and conversion must not delete such a source.
    fs::path junk = Write("junk.bmp", {'B', 'M', 1, 2, 3});
    EXPECT_EQ(CropImageFile(junk.string(), 0, 0, 1, 1), ImageFileResult::NotLoaded);
    EXPECT_EQ(LabelImageFile(junk.string(), "OS", 0, 0), ImageFileResult::NotLoaded);
    EXPECT_EQ(ConvertImageFile(junk.string(), (m_dir.path() / "junk.jpg").string()),
              ImageFileResult::NotLoaded);
    EXPECT_TRUE(fs::exists(junk));
}

} // namespace
