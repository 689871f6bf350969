/*
 * Checks COverlay's title overlay and its pixel writers by drawing into small in-memory frames and
 * inspecting the bytes. A test sets a title, renders it into a one-bit mask with
 * StartTitleOverlay, sets the frame size and lets DoTitleOverlay apply the mask. OverlayProbe
 * reads that mask back or plants a solid one, so placement tests do not depend on fonts. Frame
 * supplies the target buffer, with guard bands that reveal writes past either end. Mask and frame
 * are stored bottom row first, while the tests count rows from the top.
 */
#include "dravik/Overlay.h"
#include "dravik/PixelRGB24.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// Reaches the protected state a caller of the library cannot see: the mask
// the title was rendered into, and a solid title of a chosen size for the
// placement tests.
class OverlayProbe : public COverlay {
public:
    using COverlay::ReleasePixelConverter;

    int32_t TitleWidth() const { return m_nTitleWidth; }
    int32_t TitleHeight() const { return m_nTitleHeight; }
    int32_t TitleRowLength() const { return m_nTitleRowLength; }

    // Whether the title pixel at column x, row y (0 = top of the text) is text.
    bool TextAt(int x, int y) const {
        // Rows are stored bottom first: in a title 20 rows high, y = 0 is stored row 19. x and y
        // must lie inside the title, so callers test the bounds first.
        const unsigned char* row = m_pTitleBits + (m_nTitleHeight - 1 - y) * m_nTitleRowLength;
        // A clear bit means text. For x = 10 the byte is 10 >> 3 = 1 and the bit is 0x80 >> 2 =
        // 0x20.
        return (row[x >> 3] & (0x80 >> (x & 7))) == 0;
    }

    // Replaces SetTitle and StartTitleOverlay: the zero-initialised mask has its bits clear, so
    // the whole rectangle counts as text, and m_bActive lets DoTitleOverlay draw. The old mask is
    // released first because its pointer is overwritten below.
    void UseSolidTitle(int32_t width, int32_t height) {
        ReleaseTitleDIB();
        m_nTitleWidth = width;
        m_nTitleHeight = height;
        m_nTitleRowLength = ((width + 31) >> 3) & ~3;
        m_pTitleBits = new unsigned char[size_t(m_nTitleRowLength) * size_t(height)]();
        m_bActive = 1;
    }
};

// A bottom-up blue-green-red frame between two guard bands that must stay
// untouched.
class Frame {
public:
    static constexpr size_t kGuard = 64;
    // Painting black gives 0 and inverting gives 0x7F, so both differ from the fill. A title
    // colour of 0x80 in all three channels would go unnoticed by Changed.
    static constexpr unsigned char kFill = 0x80;
    static constexpr unsigned char kGuardByte = 0xA5;

    Frame(int width, int height)
        : m_width(width), m_height(height),
          m_bytes(kGuard * 2 + size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 3,
                  kFill) {
        std::fill(m_bytes.begin(), m_bytes.begin() + kGuard, kGuardByte);
        std::fill(m_bytes.end() - kGuard, m_bytes.end(), kGuardByte);
    }

    unsigned char* Data() { return m_bytes.data() + kGuard; }
    // Pixel at column x of picture row y (0 = top).
    const unsigned char* Pixel(int x, int y) const {
        // In an 8 x 8 frame, Pixel(0, 0) is 7 * 8 * 3 = 168 bytes past Data(), at the start of the
        // last stored row. Rows have no padding.
        return m_bytes.data() + kGuard + (size_t(m_height - 1 - y) * m_width + x) * 3;
    }
    bool Changed(int x, int y) const {
        const unsigned char* p = Pixel(x, y);
        return p[0] != kFill || p[1] != kFill || p[2] != kFill;
    }
    bool GuardsIntact() const {
        return std::all_of(m_bytes.begin(), m_bytes.begin() + kGuard,
                           [](unsigned char b) { return b == kGuardByte; }) &&
               std::all_of(m_bytes.end() - kGuard, m_bytes.end(),
                           [](unsigned char b) { return b == kGuardByte; });
    }
    std::vector<unsigned char> Bytes() const { return m_bytes; }
    // Changed pixels as a rectangle [left, right) x [top, bottom); all zero
    // when nothing changed.
    struct Box {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Box&) const = default;
    };
    Box ChangedBox() const {
        // Starts inside out, so the first changed pixel replaces all four edges. It also raises
        // right to at least 1, so right == 0 means that no pixel changed.
        Box box{m_width, m_height, 0, 0};
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                if (Changed(x, y)) {
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
                }
            }
        }
        return box.right == 0 ? Box{} : box;
    }

private:
    int m_width;
    int m_height;
    std::vector<unsigned char> m_bytes;
};

std::ostream& operator<<(std::ostream& out, const Frame::Box& box) {
    return out << "[" << box.left << "," << box.right << ")x[" << box.top << "," << box.bottom
               << ")";
}

const wchar_t kTitle[] = L"眼科超声 B-Scan";

// ASSERT_EQ leaves just this helper when it fails; the calling test carries on without a rendered
// title.
void StartWithTitle(COverlay& overlay, const wchar_t* title, int fontHeight = -20) {
    overlay.SetTitle(title, static_cast<int>(std::wcslen(title)));
    ASSERT_EQ(overlay.StartTitleOverlay(fontHeight), 1);
}

TEST(DravikOverlayTest, DrawsNothingBeforeStart) {
    COverlay overlay;
    overlay.SetTitle(kTitle, 32);
    overlay.SetImageRange(100, 50);
    Frame frame(100, 50);
    const auto before = frame.Bytes();
    EXPECT_EQ(overlay.DoTitleOverlay(frame.Data()), 0);
    EXPECT_EQ(overlay.DoTitleOverlay(frame.Data(), tmAlignLeft), 0);
    EXPECT_EQ(frame.Bytes(), before);
}

// The mask drives the frame: exactly the text pixels of the title change,
// and the top of the text lands in the top rows of the picture, which are the
// last rows of the bottom-up buffer.
TEST(DravikOverlayTest, PaintsTextPixelsIntoTheTopOfThePicture) {
    OverlayProbe overlay;
    StartWithTitle(overlay, kTitle);
    overlay.SetImageRange(200, 50);
    Frame frame(200, 50);
    ASSERT_EQ(overlay.DoTitleOverlay(frame.Data()), 1);

    ASSERT_LE(overlay.TitleWidth(), 200);
    ASSERT_LE(overlay.TitleHeight(), 50);
    int painted = 0;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 200; ++x) {
            // The size tests come first so that TextAt is not asked for a position outside the
            // mask.
            const bool text =
                x < overlay.TitleWidth() && y < overlay.TitleHeight() && overlay.TextAt(x, y);
            EXPECT_EQ(frame.Changed(x, y), text) << "at " << x << "," << y;
            if (text) {
                const unsigned char* p = frame.Pixel(x, y);
                EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0);
                ++painted;
            }
        }
    }
    // An empty mask would pass the loop above, so a minimum of ink is required.
    EXPECT_GT(painted, 50);
    EXPECT_TRUE(frame.GuardsIntact());
}

using InkSet = std::set<std::pair<int, int>>;

InkSet InkOf(const OverlayProbe& overlay) {
    InkSet ink;
    for (int y = 0; y < overlay.TitleHeight(); ++y) {
        for (int x = 0; x < overlay.TitleWidth(); ++x) {
            if (overlay.TextAt(x, y)) {
                ink.insert({x, y});
            }
        }
    }
    return ink;
}

// An underscore sits at the bottom of the cell: stored top-down it would show
// at the top.
TEST(DravikOverlayTest, MaskRowsAreBottomUp) {
    OverlayProbe overlay;
    StartWithTitle(overlay, L"_", -40);
    const InkSet ink = InkOf(overlay);
    ASSERT_FALSE(ink.empty());
    for (const auto& [x, y] : ink) {
        // For a title 48 rows high the limit is 48 * 2 / 3 = 32, so ink may start at row 33.
        EXPECT_GT(y, overlay.TitleHeight() * 2 / 3) << "ink at " << x << "," << y;
    }
}

// "ll" is "l" twice, the second one advance pixels further right. With an
// advance that is not a whole number of bytes, any other bit order within a
// byte breaks that shift.
TEST(DravikOverlayTest, MaskHoldsTheLeftmostPixelInTheHighBit) {
    OverlayProbe overlay;
    // Font metrics decide the advance, so several heights are tried until one gives an advance
    // that is not a multiple of 8. The first such height settles the test.
    for (int fontHeight : {-40, -41, -43, -45}) {
        StartWithTitle(overlay, L"l", fontHeight);
        const int advance = overlay.TitleWidth();
        // With an advance of 8 or 16 the second letter repeats the same bits one or two bytes on,
        // so a reversed bit order would pass too.
        if (advance % 8 == 0) {
            continue;
        }
        const InkSet single = InkOf(overlay);
        ASSERT_FALSE(single.empty());
        InkSet expected = single;
        for (const auto& [x, y] : single) {
            expected.insert({x + advance, y});
        }
        StartWithTitle(overlay, L"ll", fontHeight);
        EXPECT_EQ(InkOf(overlay), expected);
        return;
    }
    FAIL() << "every advance of 'l' was a multiple of 8";
}

// Overlay type 1 inverts the bytes under the text: 0x80 becomes 0x7F, and a second pass turns it
// back to 0x80.
TEST(DravikOverlayTest, InvertingTwiceRestoresTheFrame) {
    COverlay overlay;
    StartWithTitle(overlay, kTitle);
    overlay.SetImageRange(120, 40);
    overlay.SetOverlayType(1);
    Frame frame(120, 40);
    const auto before = frame.Bytes();
    ASSERT_EQ(overlay.DoTitleOverlay(frame.Data()), 1);
    EXPECT_NE(frame.Bytes(), before);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 120; ++x) {
            if (frame.Changed(x, y)) {
                ASSERT_EQ(*frame.Pixel(x, y), 0x7F) << "at " << x << "," << y;
            }
        }
    }
    ASSERT_EQ(overlay.DoTitleOverlay(frame.Data()), 1);
    EXPECT_EQ(frame.Bytes(), before);
}

// The result 1 reports that the title overlapped the frame, not that pixels changed. Both
// overloads of DoTitleOverlay are held to this.
TEST(DravikOverlayTest, OtherOverlayTypesDrawNothingButSucceed) {
    for (int type : {2, -1, 99}) {
        COverlay overlay;
        StartWithTitle(overlay, kTitle);
        overlay.SetImageRange(120, 40);
        overlay.SetOverlayType(type);
        Frame frame(120, 40);
        const auto before = frame.Bytes();
        EXPECT_EQ(overlay.DoTitleOverlay(frame.Data()), 1) << type;
        EXPECT_EQ(overlay.DoTitleOverlay(frame.Data(), tmAlignRight), 1) << type;
        EXPECT_EQ(frame.Bytes(), before) << type;
    }
}

TEST(DravikOverlayTest, TitleColourIsWrittenBlueGreenRed) {
    OverlayProbe overlay;
    overlay.UseSolidTitle(4, 2);
    overlay.SetImageRange(8, 8);
    overlay.SetTitleColor(255, 0, 0);
    Frame frame(8, 8);
    ASSERT_EQ(overlay.DoTitleOverlay(frame.Data()), 1);
    const unsigned char* p = frame.Pixel(0, 0);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 255);
}

// x and y place the title's top left corner and may be negative. painted is the part expected to
// remain visible, and result is 0 when none does.
struct PlacementCase {
    int32_t x, y;
    int result;
    Frame::Box painted;
};

class DravikOverlayPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// A solid 40 x 10 title in a 30 x 20 frame.
TEST_P(DravikOverlayPlacementTest, TitleIsClippedAtTheFrameEdges) {
    const PlacementCase c = GetParam();
    OverlayProbe overlay;
    overlay.UseSolidTitle(40, 10);
    overlay.SetImageRange(30, 20);
    overlay.SetTitleStartPosition(c.x, c.y);
    Frame frame(30, 20);
    EXPECT_EQ(overlay.DoTitleOverlay(frame.Data()), c.result);
    EXPECT_EQ(frame.ChangedBox(), c.painted);
    EXPECT_TRUE(frame.GuardsIntact());
}

// At (-35, -5) the 40 x 10 title covers columns -35 to 4 and rows -5 to 4, which leaves a 5 x 5
// corner. At x = 30 or x = -40 it just touches an edge, so nothing is drawn. The INT32 limits test
// sums such as INT32_MAX + 40, which do not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Positions, DravikOverlayPlacementTest,
    ::testing::Values(PlacementCase{0, 0, 1, {0, 0, 30, 10}}, PlacementCase{30, 0, 0, {}},
                      PlacementCase{5, 3, 1, {5, 3, 30, 13}},
                      PlacementCase{25, 15, 1, {25, 15, 30, 20}}, PlacementCase{0, 20, 0, {}},
                      PlacementCase{-35, -5, 1, {0, 0, 5, 5}}, PlacementCase{-40, 0, 0, {}},
                      PlacementCase{0, -10, 0, {}}, PlacementCase{INT32_MIN, INT32_MIN, 0, {}},
                      PlacementCase{INT32_MAX, 0, 0, {}}));

struct AlignmentCase {
    int alignment;
    int32_t x, y;
    int result;
    Frame::Box painted;
};

class DravikOverlayAlignmentTest : public ::testing::TestWithParam<AlignmentCase> {};

// A solid 12 x 4 title in a 30 x 10 frame.
TEST_P(DravikOverlayAlignmentTest, TitleIsPlacedByAlignment) {
    const AlignmentCase c = GetParam();
    OverlayProbe overlay;
    overlay.UseSolidTitle(12, 4);
    overlay.SetImageRange(30, 10);
    overlay.SetTitleStartPosition(c.x, c.y);
    Frame frame(30, 10);
    EXPECT_EQ(overlay.DoTitleOverlay(frame.Data(), static_cast<tmAlign>(c.alignment)), c.result);
    EXPECT_EQ(frame.ChangedBox(), c.painted);
    EXPECT_TRUE(frame.GuardsIntact());
}

// A 12 pixel title centred in 30 starts at (30 - 12) / 2 = 9, and aligned right at 18. With x = 25
// just 30 - 25 = 5 columns remain, so centring gives (30 - 5) / 2 = 12 and right alignment 25. At
// x = 30 no column remains and the result is 0, as it is for alignments 3 and -1.
INSTANTIATE_TEST_SUITE_P(Alignments, DravikOverlayAlignmentTest,
                         ::testing::Values(AlignmentCase{tmAlignLeft, 0, 0, 1, {0, 0, 12, 4}},
                                           AlignmentCase{tmAlignCenter, 0, 0, 1, {9, 0, 21, 4}},
                                           AlignmentCase{tmAlignRight, 0, 0, 1, {18, 0, 30, 4}},
                                           AlignmentCase{tmAlignRight, 0, 7, 1, {18, 7, 30, 10}},
                                           // x only narrows the title to the columns right of it.
                                           AlignmentCase{tmAlignRight, 25, 0, 1, {25, 0, 30, 4}},
                                           AlignmentCase{tmAlignCenter, 25, 0, 1, {12, 0, 17, 4}},
                                           AlignmentCase{tmAlignLeft, 25, 0, 1, {0, 0, 5, 4}},
                                           AlignmentCase{tmAlignRight, -50, 0, 1, {18, 0, 30, 4}},
                                           AlignmentCase{tmAlignRight, 30, 0, 0, {}},
                                           AlignmentCase{3, 0, 0, 0, {}},
                                           AlignmentCase{-1, 0, 0, 0, {}}));

// Whatever the frame size, position, alignment and title, nothing outside the
// frame is touched.
TEST(DravikOverlayTest, NeverWritesOutsideTheFrame) {
    std::mt19937 random(6);
    std::uniform_int_distribution<int> size(0, 24);
    std::uniform_int_distribution<int> position(-40, 40);
    std::uniform_int_distribution<int> alignment(-1, 3);
    for (int round = 0; round < 400; ++round) {
        OverlayProbe overlay;
        // Titles reach 48 columns while frames stop at 24, and both may be empty, so clipping,
        // complete misses and zero sizes can come up.
        overlay.UseSolidTitle(size(random) * 2, size(random));
        const int width = size(random);
        const int height = size(random);
        overlay.SetImageRange(width, height);
        overlay.SetTitleStartPosition(position(random), position(random));
        overlay.SetOverlayType(round % 2);
        Frame frame(width, height);
        // The remainders by 2 and 3 combine overlay types 0 and 1 with both overloads. The results
        // are ignored because the guard bands are the sole concern.
        if (round % 3 == 0) {
            overlay.DoTitleOverlay(frame.Data());
        } else {
            overlay.DoTitleOverlay(frame.Data(), static_cast<tmAlign>(alignment(random)));
        }
        ASSERT_TRUE(frame.GuardsIntact()) << "round " << round;
    }
}

TEST(DravikOverlayTest, TitleRowsArePaddedToFourBytes) {
    OverlayProbe overlay;
    // A CJK ideograph is one em wide, so this title is 33 pixels wide.
    StartWithTitle(overlay, L"中", -33);
    ASSERT_EQ(overlay.TitleWidth(), 33);
    // 33 one-bit pixels need 5 bytes, which the four-byte padding raises to 8.
    EXPECT_EQ(overlay.TitleRowLength(), 8);

    for (const wchar_t* title : {L"A", L"眼科", L"Title 超声 42"}) {
        StartWithTitle(overlay, title, -17);
        EXPECT_EQ(overlay.TitleRowLength(), (overlay.TitleWidth() + 31) / 32 * 4) << title;
    }
}

// A positive height is the full cell, so 30 gives exactly 30 rows. A negative height measures the
// characters without extra leading, so the cell may be taller. Zero selects a smaller default.
TEST(DravikOverlayTest, FontHeightSetsTheCell) {
    OverlayProbe overlay;
    StartWithTitle(overlay, kTitle, 30);
    EXPECT_EQ(overlay.TitleHeight(), 30);
    StartWithTitle(overlay, kTitle, -30);
    EXPECT_GE(overlay.TitleHeight(), 30);
    const int32_t tall = overlay.TitleHeight();
    StartWithTitle(overlay, kTitle, 0);
    EXPECT_LT(overlay.TitleHeight(), tall);
}

// The image range is set before the failed starts, so the missing title is what keeps
// DoTitleOverlay from drawing.
TEST(DravikOverlayTest, TitlesThatCannotBeRenderedDoNotStart) {
    COverlay overlay;
    overlay.SetImageRange(50, 50);
    Frame frame(50, 50);
    overlay.SetTitle(nullptr, 8);
    EXPECT_EQ(overlay.StartTitleOverlay(-20), 0);
    overlay.SetTitle(L"", 0);
    EXPECT_EQ(overlay.StartTitleOverlay(-20), 0);
    overlay.SetTitle(L"A", 1);
    EXPECT_EQ(overlay.StartTitleOverlay(-100000), 0);
    EXPECT_EQ(overlay.DoTitleOverlay(frame.Data()), 0);
    EXPECT_EQ(frame.ChangedBox(), Frame::Box{});
}

TEST(DravikOverlayTest, SetTitleCopiesAtMostLengthCharacters) {
    OverlayProbe overlay;
    overlay.SetTitle(L"AB", 2);
    ASSERT_EQ(overlay.StartTitleOverlay(-20), 1);
    const int32_t width = overlay.TitleWidth();
    overlay.SetTitle(L"ABCDEF", 2);
    ASSERT_EQ(overlay.StartTitleOverlay(-20), 1);
    EXPECT_EQ(overlay.TitleWidth(), width);
}

TEST(DravikOverlayTest, WithoutPixelConverterNothingStarts) {
    OverlayProbe overlay;
    overlay.SetTitle(kTitle, 32);
    // Rendering needs the converter, so StartTitleOverlay has to refuse. SetTitleColor is called
    // in this state too, to show that it copes without one.
    overlay.ReleasePixelConverter();
    EXPECT_EQ(overlay.StartTitleOverlay(-20), 0);
    overlay.SetTitleColor(1, 2, 3);
    Frame frame(50, 50);
    overlay.SetImageRange(50, 50);
    EXPECT_EQ(overlay.DoTitleOverlay(frame.Data()), 0);
}

// Copies own their buffers: each draws the same after the other is gone.
TEST(DravikOverlayTest, CopiesDuplicateTheOwnedBuffers) {
    auto original = std::make_unique<COverlay>();
    StartWithTitle(*original, kTitle);
    original->SetImageRange(150, 30);
    original->SetTitleColor(10, 20, 30);
    Frame expected(150, 30);
    ASSERT_EQ(original->DoTitleOverlay(expected.Data()), 1);

    COverlay copied(*original);
    COverlay assigned;
    assigned = *original;
    // Destroying the original before drawing exposes a shared buffer: the copies would then read
    // freed memory.
    original.reset();
    for (COverlay* overlay : {&copied, &assigned}) {
        Frame frame(150, 30);
        ASSERT_EQ(overlay->DoTitleOverlay(frame.Data()), 1);
        EXPECT_EQ(frame.Bytes(), expected.Bytes());
    }
}

TEST(DravikOverlayTest, TestOneFrameStartsAtFifty) {
    EXPECT_EQ(g_iTestOneFrame, 50);
}

// Two bytes per pixel limits inversion to the first two: 0x0F and 0xF0 swap, 0x55 stays. Pixel 3
// then starts at byte 3 * 2 = 6. PaintPixel leaves the bytes alone in the base class.
TEST(DravikPixelTest, BasePixelInvertsButDoesNotPaint) {
    CBasePixel pixel;
    pixel.SetBytesPerPixel(2);
    pixel.SetPaintColor(1, 2, 3);
    unsigned char bytes[] = {0x0F, 0xF0, 0x55};
    pixel.PaintPixel(bytes);
    EXPECT_EQ(bytes[0], 0x0F);
    pixel.InvertPixel(bytes);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 3),
              (std::vector<unsigned char>{0xF0, 0x0F, 0x55}));
    unsigned char row[8] = {};
    EXPECT_EQ(pixel.PixelAt(row, 3), row + 6);
}

// The bytes come out as 3, 2, 1, matching the blue, green, red order of the frames. A null pixel
// is ignored, and pixel 2 starts at byte 2 * 3 = 6.
TEST(DravikPixelTest, Rgb24WritesThirdSecondFirst) {
    CPixelRGB24 pixel;
    pixel.SetPaintColor(1, 2, 3);
    unsigned char bytes[3] = {};
    pixel.PaintPixel(bytes);
    pixel.PaintPixel(nullptr);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 3), (std::vector<unsigned char>{3, 2, 1}));
    unsigned char row[12] = {};
    EXPECT_EQ(pixel.PixelAt(row, 2), row + 6);
}

} // namespace
