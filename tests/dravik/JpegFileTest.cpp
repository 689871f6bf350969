/*
 * Exercises JPEG reading, writing and the in-memory pixel helpers of JpegFile, using libjpeg
 * directly where a test must see what is really in a file or needs one the library would not
 * write. The file tests write into a temporary folder and read back from there. Their fixture
 * installs a handler that records messages in g_messages, so a reported failure can be told from a
 * silent one. The handler is shared by the whole process, so whoever sets it puts the former one
 * back. The helper tests need no files, and several run over tables of small cases.
 */
#include "dravik/JpegFile.h"
#include "dravik/MessageHandler.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// Keeps copies of the texts, so a record stays valid after the handler has returned, whatever
// becomes of the pointers it was given.
struct Message {
    std::string caption;
    std::string text;
    DravikIcon icon;
};

// Global because the handler is a plain function without a context argument. SetUp empties it, so
// counts start at zero in each fixture test.
std::vector<Message> g_messages;

void RecordMessage(const char* caption, const char* text, DravikIcon icon) {
    g_messages.push_back({caption, text, icon});
}

using Buffer = std::unique_ptr<unsigned char[]>;

// Repeats one RGB triple for each pixel; 3 by 2 gives 18 bytes. A flat colour passes through the
// lossy compression almost unchanged, which lets tests compare values closely.
std::vector<unsigned char> Uniform(unsigned width, unsigned height,
                                   std::vector<unsigned char> rgb) {
    std::vector<unsigned char> pixels;
    for (unsigned i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), rgb.begin(), rgb.end());
    }
    return pixels;
}

// Reads a file with libjpeg itself, to see what was written.
struct Decoded {
    // These starting values are what a caller gets when the file cannot be opened, so its
    // comparisons fail instead of reading leftovers.
    int components = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    std::vector<unsigned char> samples;
};

// For well-formed files only: libjpeg's standard error handler ends the process on a fatal error,
// and nothing here replaces it. The samples come back in the file's own number of channels, one
// for grayscale.
Decoded DecodeWithLibjpeg(const std::string& path) {
    Decoded decoded;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return decoded;
    }
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    // The error handler must be in place before the decompressor is created, since creating it can
    // already report an error.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    decoded.components = cinfo.num_components;
    decoded.colorSpace = cinfo.jpeg_color_space;
    jpeg_start_decompress(&cinfo);
    // The output sizes are only settled by jpeg_start_decompress, so they are read after it. A
    // gray picture of 3 by 2 has rows of 3 bytes and 6 samples in all.
    const size_t rowBytes = size_t{cinfo.output_width} * cinfo.output_components;
    decoded.samples.resize(rowBytes * cinfo.output_height);
    // jpeg_read_scanlines advances output_scanline itself; the same counter ends the loop and
    // places the next row in the buffer.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = decoded.samples.data() + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // Allowed only once all rows have been read, which the loop above sees to.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return decoded;
}

// Writes a four-channel picture straight through libjpeg. It returns void because ASSERT_NE leaves
// the function with a bare return.
void WriteCmykJpeg(const std::string& path, unsigned width, unsigned height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    // Channel count and colour space come before jpeg_set_defaults, which picks the colour space
    // of the file from them. For CMYK input the file keeps four components.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // One row of width * 4 bytes serves for the whole picture, as each scanline is the same.
    std::vector<unsigned char> row(width * 4, 200);
    while (cinfo.next_scanline < height) {
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&cinfo, &rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

// The stream is a temporary and closes at the end of the statement, so the file is complete when
// the library opens it. No bytes give a file of length zero.
void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Puts the recording handler in place around each test. SetDravikMessageHandler returns the one it
// replaces, and TearDown hands that back.
class DravikJpegFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_messages.clear();
        m_previous = SetDravikMessageHandler(RecordMessage);
    }
    void TearDown() override { SetDravikMessageHandler(m_previous); }

    // Writes pixels as a JPEG and reads them back through the library.
    Buffer RoundTrip(const std::vector<unsigned char>& pixels, unsigned width, unsigned height,
                     bool color, unsigned& readWidth, unsigned& readHeight) {
        const std::string path = m_dir.File("round.jpg");
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. If writing fails, the read that follows yields the null buffer its
        // callers check for.
        EXPECT_EQ(JpegFile::RGBToJpegFile(path.c_str(), pixels.data(), width, height, color, 75),
                  1);
        // The library returns a plain array that the caller owns; Buffer releases it with
        // delete[].
        return Buffer(JpegFile::JpegFileToRGB(path.c_str(), readWidth, readHeight));
    }

    TempDir m_dir;
    DravikMessageHandler m_previous = nullptr;
};

// The three channels lie far apart, so a mix-up of red and blue would put 30 where 200 belongs,
// well outside the tolerance of 3 left for compression loss.
TEST_F(DravikJpegFileTest, ColourBufferRoundTripKeepsSizeAndColourOrder) {
    unsigned width = 0;
    unsigned height = 0;
    Buffer rgb = RoundTrip(Uniform(3, 2, {200, 100, 30}), 3, 2, true, width, height);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_NEAR(rgb[i * 3], 200, 3);
        EXPECT_NEAR(rgb[i * 3 + 1], 100, 3);
        EXPECT_NEAR(rgb[i * 3 + 2], 30, 3);
    }
    EXPECT_TRUE(g_messages.empty());
}

// Red weighs 0.299 in the gray value: 255 * 0.299 = 76.2, stored as 76. Decoding with libjpeg
// directly shows that the file itself has one channel, which the library's reader would hide by
// returning three bytes per pixel.
TEST_F(DravikJpegFileTest, GrayscaleWriteHasOneComponentAndRedBecomes76) {
    const std::string path = m_dir.File("gray.jpg");
    const auto red = Uniform(3, 2, {255, 0, 0});
    ASSERT_EQ(JpegFile::RGBToJpegFile(path.c_str(), red.data(), 3, 2, false, 75), 1);

    const Decoded decoded = DecodeWithLibjpeg(path);
    EXPECT_EQ(decoded.components, 1);
    EXPECT_EQ(decoded.colorSpace, JCS_GRAYSCALE);
    EXPECT_EQ(decoded.samples, std::vector<unsigned char>(6, 76));
}

TEST_F(DravikJpegFileTest, GrayscaleJpegReadsBackWithThreeEqualBytes) {
    std::vector<unsigned char> pixels;
    // The channels follow different gradients, so equal bytes on return cannot come from the
    // input. With i up to 127 they reach 254 and 128 and never wrap.
    for (unsigned i = 0; i < 16 * 8; ++i) {
        pixels.insert(pixels.end(),
                      {static_cast<unsigned char>(i * 2), 90, static_cast<unsigned char>(255 - i)});
    }
    unsigned width = 0;
    unsigned height = 0;
    Buffer rgb = RoundTrip(pixels, 16, 8, false, width, height);
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(width * height, 128u);
    for (unsigned i = 0; i < 128; ++i) {
        EXPECT_EQ(rgb[i * 3], rgb[i * 3 + 1]) << "pixel " << i;
        EXPECT_EQ(rgb[i * 3], rgb[i * 3 + 2]) << "pixel " << i;
    }
}

TEST_F(DravikJpegFileTest, DimensionsComeFromTheHeader) {
    const std::string path = m_dir.File("size.jpg");
    // Neither 17 nor 5 is a multiple of the 8-pixel block, so a size rounded up to whole blocks
    // would show, as would width and height exchanged.
    const auto pixels = Uniform(17, 5, {1, 2, 3});
    ASSERT_EQ(JpegFile::RGBToJpegFile(path.c_str(), pixels.data(), 17, 5, true, 50), 1);
    unsigned width = 0;
    unsigned height = 0;
    EXPECT_EQ(JpegFile::GetJPGDimensions(path.c_str(), width, height), 1);
    EXPECT_EQ(width, 17u);
    EXPECT_EQ(height, 5u);
}

TEST_F(DravikJpegFileTest, MissingFileIsReportedAndGivesNothing) {
    const std::string path = m_dir.File("missing.jpg");
    // Starting at 7 proves that the failing call sets both sizes to 0 and does not just leave them
    // alone.
    unsigned width = 7;
    unsigned height = 7;
    EXPECT_EQ(JpegFile::JpegFileToRGB(path.c_str(), width, height), nullptr);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
    EXPECT_EQ(JpegFile::GetJPGDimensions(path.c_str(), width, height), 0);

    // One message from each of the two calls, both with the prefix "JPEG :"; a failure to open for
    // writing uses "JpegFile :" instead.
    ASSERT_EQ(g_messages.size(), 2u);
    for (const Message& message : g_messages) {
        EXPECT_EQ(message.text, "JPEG :\nCan't open " + path + "\n");
    }
}

TEST_F(DravikJpegFileTest, UnwritablePathIsReported) {
    // The folder does not exist and is not created by the write, so opening the file fails.
    const std::string path = m_dir.File("no-such-folder/out.jpg");
    const auto pixels = Uniform(2, 2, {9, 9, 9});
    EXPECT_EQ(JpegFile::RGBToJpegFile(path.c_str(), pixels.data(), 2, 2, true, 75), 0);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].text, "JpegFile :\nCan't open " + path + "\n");
}

// A null buffer, a zero width and a zero height are each turned away before the file is opened.
// That keeps an empty file from being left behind, and it counts as nothing to do, so no message
// is shown.
TEST_F(DravikJpegFileTest, NothingToWriteGivesZeroWithoutAFile) {
    const std::string path = m_dir.File("empty.jpg");
    const auto pixels = Uniform(2, 2, {9, 9, 9});
    EXPECT_EQ(JpegFile::RGBToJpegFile(path.c_str(), nullptr, 2, 2, true, 75), 0);
    EXPECT_EQ(JpegFile::RGBToJpegFile(path.c_str(), pixels.data(), 0, 2, true, 75), 0);
    EXPECT_EQ(JpegFile::RGBToJpegFile(path.c_str(), pixels.data(), 2, 0, false, 75), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(g_messages.empty());
}

// A fatal libjpeg error shows the library's text under "JPEG Fatal Error" and
// comes back as a failure instead of ending the process.
TEST_F(DravikJpegFileTest, FatalDecodingErrorsAreReportedAndReturnNothing) {
    const std::string path = m_dir.File("not.jpg");
    // A JPEG must begin with the bytes FF D8, so libjpeg gives up at the first marker.
    WriteBytes(path, {'B', 'M', 0, 0, 0, 0, 0, 0});
    unsigned width = 0;
    unsigned height = 0;
    EXPECT_EQ(JpegFile::JpegFileToRGB(path.c_str(), width, height), nullptr);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(JpegFile::GetJPGDimensions(path.c_str(), width, height), 0);
    // An empty file is a separate case: it opens without trouble, but there is nothing to read.
    // With the two calls above this makes three messages.
    WriteBytes(path, {});
    EXPECT_EQ(JpegFile::JpegFileToRGB(path.c_str(), width, height), nullptr);

    ASSERT_EQ(g_messages.size(), 3u);
    for (const Message& message : g_messages) {
        EXPECT_EQ(message.caption, "JPEG Fatal Error");
        EXPECT_EQ(message.icon, DravikIcon::Error);
        EXPECT_FALSE(message.text.empty());
    }
}

TEST_F(DravikJpegFileTest, FatalEncodingErrorIsReported) {
    const std::string path = m_dir.File("wide.jpg");
    // The buffer really holds all 70000 pixels of the single row, so the only thing wrong is the
    // width, which exceeds the largest side libjpeg accepts, 65500. The error thus arises while
    // encoding, after the file has been opened.
    const std::vector<unsigned char> pixels(70000 * 3, 128);
    EXPECT_EQ(JpegFile::RGBToJpegFile(path.c_str(), pixels.data(), 70000, 1, true, 75), 0);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].caption, "JPEG Fatal Error");
}

// libjpeg treats data that ends early as a warning and fills in the rest of the picture, so the
// caller gets a full-sized buffer and no message.
TEST_F(DravikJpegFileTest, TruncatedFileStillDecodes) {
    const std::string path = m_dir.File("cut.jpg");
    std::vector<unsigned char> pixels;
    for (unsigned i = 0; i < 64 * 64; ++i) {
        pixels.insert(pixels.end(),
                      {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 4), 7});
    }
    ASSERT_EQ(JpegFile::RGBToJpegFile(path.c_str(), pixels.data(), 64, 64, true, 90), 1);
    // Half the file is enough to keep the header in front, which is where the 64 by 64 comes from;
    // the cut falls in the picture data.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);

    unsigned width = 0;
    unsigned height = 0;
    Buffer rgb(JpegFile::JpegFileToRGB(path.c_str(), width, height));
    EXPECT_NE(rgb, nullptr);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 64u);
    EXPECT_TRUE(g_messages.empty());
}

// A picture with four channels is not converted: the result is a buffer of the right size, 64 * 3
// = 192 bytes, all zero. Callers therefore cannot recognise this case by a null pointer.
TEST_F(DravikJpegFileTest, ImageOfFourComponentsComesBackBlack) {
    const std::string path = m_dir.File("cmyk.jpg");
    WriteCmykJpeg(path, 8, 8);
    unsigned width = 0;
    unsigned height = 0;
    Buffer rgb(JpegFile::JpegFileToRGB(path.c_str(), width, height));
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(width * height, 64u);
    EXPECT_EQ(std::vector<unsigned char>(rgb.get(), rgb.get() + 64 * 3),
              std::vector<unsigned char>(64 * 3, 0));
}

TEST(DravikMessageHandlerTest, DefaultWritesToStandardError) {
    // Passing null selects the default output. This test stands outside the fixture, so it keeps
    // the former handler and restores it itself.
    const DravikMessageHandler previous = SetDravikMessageHandler(nullptr);
    unsigned width = 0;
    unsigned height = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(JpegFile::JpegFileToRGB("/nonexistent/dravik.jpg", width, height), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "JPEG :\nCan't open /nonexistent/dravik.jpg\n");
    EXPECT_EQ(SetDravikMessageHandler(previous), nullptr);
}

void Throw(const char*, const char*, DravikIcon) {
    throw std::runtime_error("dialog failed");
}

// The fatal-error message is shown from inside libjpeg, where an exception
// would have to cross C frames.
TEST(DravikMessageHandlerTest, ThrowingHandlerDoesNotBreakErrorRecovery) {
    TempDir dir;
    const std::string path = dir.File("bad.jpg");
    WriteBytes(path, {'B', 'M', 0, 0});
    const DravikMessageHandler previous = SetDravikMessageHandler(Throw);
    unsigned width = 0;
    unsigned height = 0;
    // Getting null back means that the exception went no further than the library and that the
    // error still ended as an ordinary failed read.
    EXPECT_EQ(JpegFile::JpegFileToRGB(path.c_str(), width, height), nullptr);
    SetDravikMessageHandler(previous);
}

// One input pixel and the gray value expected in all three of its bytes.
struct GrayCase {
    unsigned char red, green, blue, gray;
};

class DravikGrayScaleTest : public ::testing::TestWithParam<GrayCase> {};

// The conversion works in place, so a buffer of a single pixel is enough to see its result.
TEST_P(DravikGrayScaleTest, PixelBecomesWeightedGray) {
    const GrayCase c = GetParam();
    unsigned char pixel[] = {c.red, c.green, c.blue};
    EXPECT_EQ(JpegFile::MakeGrayScale(pixel, 1, 1), 1);
    EXPECT_EQ(pixel[0], c.gray);
    EXPECT_EQ(pixel[1], c.gray);
    EXPECT_EQ(pixel[2], c.gray);
}

// The weights are 0.299, 0.587 and 0.114, and the fraction is dropped: green gives 149.685 and
// becomes 149, not 150. The mixed pixel adds up to 2.99 + 11.74 + 3.42 = 18.15, so 18.
INSTANTIATE_TEST_SUITE_P(Weights, DravikGrayScaleTest,
                         ::testing::Values(GrayCase{255, 0, 0, 76}, GrayCase{0, 255, 0, 149},
                                           GrayCase{0, 0, 255, 29}, GrayCase{10, 20, 30, 18},
                                           GrayCase{0, 0, 0, 0}));

TEST(DravikJpegBufferTest, BgrFromRgbExchangesFirstAndThirdByte) {
    unsigned char pixels[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(JpegFile::BGRFromRGB(pixels, 2, 1), 1);
    EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 6),
              (std::vector<unsigned char>{3, 2, 1, 6, 5, 4}));
}

// Functions that work in place answer a null buffer with 0, those that allocate with a null
// pointer.
TEST(DravikJpegBufferTest, NullBuffersAreRefused) {
    unsigned rowLength = 0;
    EXPECT_EQ(JpegFile::BGRFromRGB(nullptr, 2, 2), 0);
    EXPECT_EQ(JpegFile::MakeGrayScale(nullptr, 2, 2), 0);
    EXPECT_EQ(JpegFile::VertFlipBuf(nullptr, 6, 2), 0);
    EXPECT_EQ(JpegFile::MakeDwordAlignedBuf(nullptr, 2, 2, rowLength), nullptr);
    EXPECT_EQ(JpegFile::RGBFromDWORDAligned(nullptr, 2, 8, 2), nullptr);
}

// A width in pixels and the row length in bytes it must be padded to.
struct AlignCase {
    unsigned width, rowLength;
};

class DravikDwordAlignTest : public ::testing::TestWithParam<AlignCase> {};

TEST_P(DravikDwordAlignTest, RowsArePaddedToFourBytesAndPackBack) {
    const AlignCase c = GetParam();
    const unsigned height = 2;
    std::vector<unsigned char> rgb(c.width * 3 * height);
    for (size_t i = 0; i < rgb.size(); ++i) {
        // Values start at 1, so no pixel byte is zero and padding cannot pass for picture data.
        rgb[i] = static_cast<unsigned char>(i + 1);
    }
    unsigned rowLength = 0;
    Buffer aligned(JpegFile::MakeDwordAlignedBuf(rgb.data(), c.width, height, rowLength));
    ASSERT_NE(aligned, nullptr);
    ASSERT_EQ(rowLength, c.rowLength);
    for (unsigned y = 0; y < height; ++y) {
        // Source rows lie width * 3 bytes apart, padded ones rowLength apart. Only the pixel bytes
        // are compared; what the padding holds is left open.
        EXPECT_EQ(0, std::memcmp(aligned.get() + y * rowLength, rgb.data() + y * c.width * 3,
                                 c.width * 3));
    }

    // Packing needs the padded row length to find each row. The result must equal the original
    // buffer, with no trace of padding.
    Buffer packed(JpegFile::RGBFromDWORDAligned(aligned.get(), c.width, rowLength, height));
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(packed.get(), packed.get() + rgb.size()), rgb);
}

// Three bytes per pixel, rounded up to a multiple of four: 3 becomes 4, 9 becomes 12 and 15
// becomes 16, while the 12 bytes of width 4 need no padding.
INSTANTIATE_TEST_SUITE_P(Widths, DravikDwordAlignTest,
                         ::testing::Values(AlignCase{1, 4}, AlignCase{3, 12}, AlignCase{4, 12},
                                           AlignCase{5, 16}));

// Three pixels take 9 bytes, but the rows are said to have 8, so reading them would run into the
// next row; the call returns null instead.
TEST(DravikJpegBufferTest, PackingRefusesRowsShorterThanThePixels) {
    const std::vector<unsigned char> aligned(16, 0);
    EXPECT_EQ(JpegFile::RGBFromDWORDAligned(aligned.data(), 3, 8, 2), nullptr);
}

struct FlipCase {
    unsigned height;
    std::vector<unsigned char> before, after; // one byte per row
};

class DravikVertFlipTest : public ::testing::TestWithParam<FlipCase> {};

TEST_P(DravikVertFlipTest, RowsAreExchangedTopToBottom) {
    // A copy that can be changed, since the flip happens in place and the parameter itself is
    // const.
    FlipCase c = GetParam();
    EXPECT_EQ(JpegFile::VertFlipBuf(c.before.data(), 1, c.height), 1);
    EXPECT_EQ(c.before, c.after);
}

// Height 0 succeeds and leaves the byte alone. With an odd height the middle row stays where it
// is, as the 2 does among three rows.
INSTANTIATE_TEST_SUITE_P(Heights, DravikVertFlipTest,
                         ::testing::Values(FlipCase{0, {5}, {5}}, FlipCase{1, {7}, {7}},
                                           FlipCase{2, {1, 2}, {2, 1}},
                                           FlipCase{3, {1, 2, 3}, {3, 2, 1}},
                                           FlipCase{4, {1, 2, 3, 4}, {4, 3, 2, 1}}));

// With rows of 3 bytes the first and last change places as blocks, and the order inside each row
// is kept: 7, 8, 9 comes first, not 9, 8, 7.
TEST(DravikJpegBufferTest, VertFlipMovesWholeRows) {
    std::vector<unsigned char> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(JpegFile::VertFlipBuf(rows.data(), 3, 3), 1);
    EXPECT_EQ(rows, (std::vector<unsigned char>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

} // namespace
