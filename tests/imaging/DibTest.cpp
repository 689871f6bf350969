/*
 * Loads small bitmaps from disk into CDib and checks the fields, pointers and row order it
 * reports. The pictures are built in memory by the helpers of BitmapFiles.h, often damaged at one
 * header offset, then written to a temporary folder and passed to LoadFile, which gives 0 for
 * success and 1 for refusal. The tests hold two rules above all: the pointers stay within the
 * bytes read, and a refused file leaves an empty object. VectRev, which reverses the rows in
 * place, has to do nothing when the header does not match the data.
 */
#include "imagetools/Dib.h"

#include "imaging/BitmapFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace imagingtest;

namespace {

class DibTest : public ::testing::Test {
protected:
    // Reuses one file name, so each call replaces the picture of the call before.
    std::string Write(const std::vector<uint8_t>& bytes) {
        auto path = m_dir.path() / "picture.bmp";
        EXPECT_TRUE(WriteFile(path, bytes));
        return path.string();
    }

    testsupport::TempAppDir m_dir;
};

TEST_F(DibTest, RefusesFilesWithoutTheBitmapSignature) {
    std::vector<uint8_t> bytes = Bitmap24(2, 2, [](int, int) { return Bgr{}; });
    bytes[0] = 'P';
    CDib dib;
    EXPECT_EQ(dib.LoadFile(Write(bytes).c_str()), 1);
    EXPECT_FALSE(dib.IsValid());
    EXPECT_EQ(dib.GetBits(), nullptr);
}

TEST_F(DibTest, RefusesNullAndMissingPaths) {
    CDib dib;
    EXPECT_EQ(dib.LoadFile(nullptr), 1);
    EXPECT_EQ(dib.LoadFile((m_dir.path() / "missing.bmp").c_str()), 1);
}

TEST_F(DibTest, RowsOfAThreePixelWideBitmapArePaddedToTwelveAndReverse) {
    // Blue holds the column and green the row, so each pixel tells where it belongs after the
    // reversal.
    auto bytes = Bitmap24(3, 4, [](int x, int y) {
        return Bgr{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7};
    });
    CDib dib;
    ASSERT_EQ(dib.LoadFile(Write(bytes).c_str()), 0);
    EXPECT_TRUE(dib.IsValid());
    EXPECT_EQ(dib.GetWidth(), 3);
    EXPECT_EQ(dib.GetHeight(), 4);
    // Three pixels take 72 bits, rounded up to 96 bits or 12 bytes.
    EXPECT_EQ(dib.GetRowBytes(), 12u);
    EXPECT_EQ(dib.GetNumColors(), 0u);
    EXPECT_EQ(dib.ColorTable(), nullptr);
    // Stored bottom row first: the first stored row is the picture's row 3.
    EXPECT_EQ(dib.GetBits()[1], 3);
    dib.VectRev();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 3; ++x) {
            const uint8_t* p = dib.GetBits() + y * 12 + x * 3;
            EXPECT_EQ(p[0], x);
            EXPECT_EQ(p[1], y);
        }
    }
}

TEST_F(DibTest, EightBitBitmapWithoutColourCountGetsTheFullTable) {
    // Leaves room for 256 entries of 4 bytes, but the colour count at offset 46 stays 0; the
    // loader has to fill in 256.
    std::vector<uint8_t> bytes = BitmapShell(4, 2, 8, 54 + 1024);
    bytes[54 + 1024] = 0x5A;
    CDib dib;
    ASSERT_EQ(dib.LoadFile(Write(bytes).c_str()), 0);
    EXPECT_EQ(dib.InfoHeader()->biClrUsed, 256u);
    EXPECT_EQ(dib.GetNumColors(), 256u);
    ASSERT_NE(dib.ColorTable(), nullptr);
    EXPECT_EQ(dib.GetBits() - dib.ColorTable(), 1024);
    EXPECT_EQ(dib.GetBits()[0], 0x5A);
}

TEST_F(DibTest, NumberOfColoursFollowsTheBitCount) {
    struct Case {
        int bits;
        uint32_t colors;
    };
    for (Case c : {Case{1, 2}, Case{4, 16}, Case{8, 256}, Case{16, 0}, Case{24, 0}}) {
        // A table entry takes 4 bytes: 1-bit pixels need 2 entries, so 8 bytes, and the pixels
        // start 48 bytes after the information header.
        uint32_t table = 4 * c.colors;
        CDib dib;
        ASSERT_EQ(dib.LoadFile(Write(BitmapShell(8, 1, c.bits, 54 + table)).c_str()), 0);
        EXPECT_EQ(dib.GetNumColors(), c.colors) << c.bits;
        EXPECT_EQ(dib.GetBits() - reinterpret_cast<const uint8_t*>(dib.InfoHeader()), 40 + table);
    }
}

// Headers that claim more than the file holds: the load either fails or
// keeps every pointer inside the bytes read, and VectRev touches nothing it
// does not have.
TEST_F(DibTest, LyingHeadersNeverLeadPastTheFile) {
    // Rows of 15 bytes are padded to 16, which makes 80 bytes of pixels and a file of 134 bytes.
    auto good = Bitmap24(5, 5, [](int x, int y) {
        return Bgr{1, static_cast<uint8_t>(x), static_cast<uint8_t>(y)};
    });
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int expected;
    };
    // Offset 2 is the file size, 14 the information header's size, 18 the width, 22 the height and
    // 46 the colour count. Wrong dimensions still load, and it is left to VectRev to cope with
    // them.
    const Case cases[] = {
        {"file size beyond the file", 2, 0x7FFFFFFF, 0},
        {"file size below the headers", 2, 20, 1},
        {"file size zero", 2, 0, 1},
        {"information header larger than the file", 14, 5000, 1},
        {"information header too small", 14, 12, 1},
        {"colour count past the end", 46, 0x40000000, 1},
        {"height beyond the pixel data", 22, 5000, 0},
        {"width beyond the pixel data", 18, 0x7FFFFFFF, 0},
        {"negative width", 18, 0xFFFFFFF0, 0},
        {"negative height", 22, 0xFFFFFFFB, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        Put32(bytes, c.at, c.value);
        CDib dib;
        int result = dib.LoadFile(Write(bytes).c_str());
        EXPECT_EQ(result, c.expected) << c.what;
        if (result == 0) {
            // The two headers take 54 bytes, so at most the other 80 can be pixels.
            EXPECT_LE(dib.GetBitsSize(), bytes.size() - 54) << c.what;
            std::vector<uint8_t> before(dib.GetBits(), dib.GetBits() + dib.GetBitsSize());
            dib.VectRev();
            // With too few bytes for the claimed picture, or no positive height, the rows must
            // stay as they were.
            if (dib.GetImageBytes() > dib.GetBitsSize() || dib.GetHeight() <= 0) {
                EXPECT_TRUE(std::equal(before.begin(), before.end(), dib.GetBits())) << c.what;
            }
        }
    }
}

// A row size beyond 32 bits with two billion rows: nothing to reverse, and
// no time spent finding that out.
TEST_F(DibTest, RowsTooWideToCountAreLeftAlone) {
    auto bytes = Bitmap24(5, 5, [](int, int) { return Bgr{}; });
    Put32(bytes, 18, 0x7FFFFFFF);
    Put32(bytes, 22, 0x7FFFFFFF);
    // 0x6E7A is 28282 bits a pixel; times 2147483647 pixels that is about 7.6 million million
    // bytes a row, which is reported as 0.
    Put16(bytes, 28, 0x6E7A);
    CDib dib;
    ASSERT_EQ(dib.LoadFile(Write(bytes).c_str()), 0);
    EXPECT_EQ(dib.GetRowBytes(), 0u);
    dib.VectRev();
    EXPECT_EQ(dib.GetBits()[0], 0);
}

TEST_F(DibTest, TruncatedFilesAreRefused) {
    auto good = Bitmap24(5, 5, [](int, int) { return Bgr{}; });
    // The file header ends at 14 and the information header at 54, so 53 is one byte short of
    // both.
    for (size_t size : {size_t{0}, size_t{10}, size_t{14}, size_t{30}, size_t{53}}) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(size));
        CDib dib;
        EXPECT_EQ(dib.LoadFile(Write(bytes).c_str()), 1) << size;
    }
}

// One object loads file after file: a failed load must leave nothing of the
// last good one, whose pointers led into memory the new load gave back.
TEST_F(DibTest, AFailedSecondLoadLeavesAnEmptyObject) {
    auto good = Bitmap24(4, 4, [](int, int) { return Bgr{1, 2, 3}; });
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Each value is written as four bytes, so the first case wipes the signature together with
    // half of the file size.
    const Case cases[] = {
        {"no signature", 0, 0},
        {"information header larger than the file", 14, 5000},
        {"colour table past the end", 46, 0x40000000},
    };
    for (const Case& c : cases) {
        CDib dib;
        // The good load comes first on the same object, so the checks below would find any pointer
        // or size left from it.
        ASSERT_EQ(dib.LoadFile(Write(good).c_str()), 0);
        std::vector<uint8_t> bytes = good;
        Put32(bytes, c.at, c.value);
        EXPECT_EQ(dib.LoadFile(Write(bytes).c_str()), 1) << c.what;
        EXPECT_FALSE(dib.IsValid()) << c.what;
        EXPECT_EQ(dib.GetBits(), nullptr) << c.what;
        EXPECT_EQ(dib.InfoHeader(), nullptr) << c.what;
        EXPECT_EQ(dib.GetBitsSize(), 0u) << c.what;
        EXPECT_EQ(dib.GetWidth(), 0) << c.what;
    }
}

TEST_F(DibTest, VectRevWithoutAHeaderDoesNothing) {
    CDib dib;
    dib.VectRev();
    EXPECT_EQ(dib.GetBits(), nullptr);
    EXPECT_EQ(dib.GetWidth(), 0);
    EXPECT_EQ(dib.GetRowBytes(), 0u);
}

} // namespace
