/*
 * Draws a text title onto a raw bottom-up frame of 3 bytes per pixel. StartTitleOverlay renders
 * the text once into a one-bit mask, and each DoTitleOverlay call stamps that mask onto a frame. A
 * new text or font height therefore shows only after another StartTitleOverlay, while colour,
 * position, image size and overlay type take effect at the next paint. ActualOverlay clips the
 * columns; PaintTitle clips the rows and writes the pixels. The object owns the converter, the
 * text and the mask.
 */
#include "dravik/Overlay.h"

#include "dravik/PixelRGB24.h"
#include "dravik/TitleMask.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

int g_iTestOneFrame = 50;

namespace {

// Copies up to `capacity` characters or to the terminator, whichever comes first. The extra zeroed
// element ends the copy, so `text` needs no terminator within that range. Null text gives an empty
// string, a failed allocation null.
wchar_t* CopyTitle(const wchar_t* text, size_t capacity) {
    auto* copy = new (std::nothrow) wchar_t[capacity + 1]();
    if (copy && text) {
        for (size_t i = 0; i < capacity && text[i]; ++i) {
            copy[i] = text[i];
        }
    }
    return copy;
}

unsigned char* CopyBits(const unsigned char* bits, size_t size) {
    if (!bits) {
        return nullptr;
    }
    auto* copy = new (std::nothrow) unsigned char[size];
    if (copy) {
        std::memcpy(copy, bits, size);
    }
    return copy;
}

} // namespace

// A failed allocation leaves a null member instead of throwing; without a converter
// StartTitleOverlay refuses to activate.
COverlay::COverlay()
    : m_pPixelConverter(new (std::nothrow) CPixelRGB24), m_pszTitle(CopyTitle(nullptr, 0)),
      m_pTitleBits(nullptr), m_byTitleRed(0), m_byTitleGreen(0), m_byTitleBlue(0), m_nTitleWidth(0),
      m_nTitleHeight(0), m_nStartX(0), m_nStartY(0), m_nTitleRowLength(0), m_nImageWidth(0),
      m_nImageHeight(0), m_nImageRowLength(0), m_wBitsPerPixel(24), m_bActive(0), m_nOverlayType(0),
      m_nFontHeight(-20) {
    if (m_pPixelConverter) {
        m_pPixelConverter->SetPaintColor(0, 0, 0);
    }
}

COverlay::~COverlay() {
    ReleasePixelConverter();
    ReleaseTitleBuffer();
    ReleaseTitleDIB();
}

// Copies the buffers themselves, so each object frees its own. If the converter or the mask cannot
// be allocated the pointer stays null, and PaintTitle then draws nothing.
COverlay::COverlay(const COverlay& other)
    : m_pPixelConverter(other.m_pPixelConverter ? new (std::nothrow)
                                                      CPixelRGB24(*other.m_pPixelConverter)
                                                : nullptr),
      m_pszTitle(other.m_pszTitle ? CopyTitle(other.m_pszTitle, std::wcslen(other.m_pszTitle))
                                  : nullptr),
      m_pTitleBits(CopyBits(other.m_pTitleBits,
                            size_t(other.m_nTitleRowLength) * size_t(other.m_nTitleHeight))),
      m_byTitleRed(other.m_byTitleRed), m_byTitleGreen(other.m_byTitleGreen),
      m_byTitleBlue(other.m_byTitleBlue), m_nTitleWidth(other.m_nTitleWidth),
      m_nTitleHeight(other.m_nTitleHeight), m_nStartX(other.m_nStartX), m_nStartY(other.m_nStartY),
      m_nTitleRowLength(other.m_nTitleRowLength), m_nImageWidth(other.m_nImageWidth),
      m_nImageHeight(other.m_nImageHeight), m_nImageRowLength(other.m_nImageRowLength),
      m_wBitsPerPixel(other.m_wBitsPerPixel), m_bActive(other.m_bActive),
      m_nOverlayType(other.m_nOverlayType), m_nFontHeight(other.m_nFontHeight) {}

COverlay& COverlay::operator=(const COverlay& other) {
    if (this != &other) {
        // The old buffers are swapped into `copy` and freed by its destructor at the end of this
        // block.
        COverlay copy(other);
        std::swap(m_pPixelConverter, copy.m_pPixelConverter);
        std::swap(m_pszTitle, copy.m_pszTitle);
        std::swap(m_pTitleBits, copy.m_pTitleBits);
        m_byTitleRed = other.m_byTitleRed;
        m_byTitleGreen = other.m_byTitleGreen;
        m_byTitleBlue = other.m_byTitleBlue;
        m_nTitleWidth = other.m_nTitleWidth;
        m_nTitleHeight = other.m_nTitleHeight;
        m_nStartX = other.m_nStartX;
        m_nStartY = other.m_nStartY;
        m_nTitleRowLength = other.m_nTitleRowLength;
        m_nImageWidth = other.m_nImageWidth;
        m_nImageHeight = other.m_nImageHeight;
        m_nImageRowLength = other.m_nImageRowLength;
        m_wBitsPerPixel = other.m_wBitsPerPixel;
        m_bActive = other.m_bActive;
        m_nOverlayType = other.m_nOverlayType;
        m_nFontHeight = other.m_nFontHeight;
    }
    return *this;
}

// A negative length counts as 0 and gives an empty title.
void COverlay::SetTitle(const wchar_t* text, int length) {
    ReleaseTitleBuffer();
    m_pszTitle = CopyTitle(text, static_cast<size_t>(std::max(length, 0)));
}

void COverlay::SetTitleColor(unsigned char red, unsigned char green, unsigned char blue) {
    m_byTitleRed = red;
    m_byTitleGreen = green;
    m_byTitleBlue = blue;
    // The converter keeps its own colour for painting, so changing the members alone would not
    // show.
    if (m_pPixelConverter) {
        m_pPixelConverter->SetPaintColor(red, green, blue);
    }
}

void COverlay::SetTitleStartPosition(int32_t x, int32_t y) {
    m_nStartX = x;
    m_nStartY = y;
}

void COverlay::SetImageRange(int32_t width, int32_t height) {
    m_nImageWidth = width;
    m_nImageHeight = height;
    // A width whose rows do not fit the field gets row length 0, which no
    // frame can have: ActualOverlay then draws nothing.
    const int64_t rowLength = int64_t{width} * 3;
    m_nImageRowLength = rowLength <= INT32_MAX ? static_cast<int32_t>(rowLength) : 0;
}

void COverlay::SetOverlayType(int type) {
    m_nOverlayType = type;
}

int COverlay::StartTitleOverlay(int fontHeight) {
    m_nFontHeight = fontHeight;
    m_bActive = m_pPixelConverter ? 1 : 0;
    if (!m_bActive) {
        return 0;
    }
    if (!CreateTitleDIBBits()) {
        // An earlier mask may still be held after a failed rendering; the cleared flag keeps
        // DoTitleOverlay from drawing it.
        m_bActive = 0;
        return 0;
    }
    return 1;
}

int COverlay::DoTitleOverlay(unsigned char* frame) {
    return m_bActive ? ActualOverlay(frame) : 0;
}

int COverlay::DoTitleOverlay(unsigned char* frame, tmAlign alignment) {
    return m_bActive ? ActualOverlay(frame, alignment) : 0;
}

int COverlay::CreateTitleDIBBits() {
    dravik::TitleMask mask;
    if (!dravik::RenderTitleMask(m_pszTitle, m_nFontHeight, mask)) {
        return 0;
    }
    auto* bits = new (std::nothrow) unsigned char[mask.bits.size()];
    if (!bits) {
        return 0;
    }
    std::memcpy(bits, mask.bits.data(), mask.bits.size());
    // The old mask is released only once the new one is complete, so a failure above leaves the
    // bits and their sizes matching.
    ReleaseTitleDIB();
    m_pTitleBits = bits;
    m_nTitleWidth = mask.width;
    m_nTitleHeight = mask.height;
    m_nTitleRowLength = mask.rowLength;
    return 1;
}

int COverlay::ActualOverlay(unsigned char* frame) {
    if (m_nStartX >= m_nImageWidth) {
        return 0;
    }
    // Columns are counted within the title. With image width 100 and title width 50, start -10
    // shows columns 10 to 49 and start 80 shows columns 0 to 19.
    const int64_t firstColumn = std::max<int64_t>(0, -int64_t{m_nStartX});
    const int64_t lastColumn = std::min<int64_t>(int64_t{m_nImageWidth} - m_nStartX, m_nTitleWidth);
    return PaintTitle(frame, m_nStartX, firstColumn, lastColumn);
}

int COverlay::ActualOverlay(unsigned char* frame, tmAlign alignment) {
    if (m_nStartX >= m_nImageWidth) {
        return 0;
    }
    // Here the start position limits only how many columns fit, not where they go; a negative one
    // counts as 0. Image width 100, start 20 and title width 90 give 80 columns, placed from
    // column 0, 10 or 20 for left, centre and right.
    const int64_t columns =
        std::min<int64_t>(int64_t{m_nImageWidth} - std::max(m_nStartX, 0), m_nTitleWidth);
    int64_t left = 0;
    switch (static_cast<int>(alignment)) {
    case tmAlignLeft:
        left = 0;
        break;
    case tmAlignCenter:
        left = (m_nImageWidth - columns) / 2;
        break;
    case tmAlignRight:
        left = m_nImageWidth - columns;
        break;
    default:
        return 0;
    }
    return PaintTitle(frame, left, 0, columns);
}

int COverlay::PaintTitle(unsigned char* frame, int64_t left, int64_t firstColumn,
                         int64_t lastColumn) {
    const int64_t top = m_nStartY;
    // Checks for both ActualOverlay overloads what the loops rely on. Sizes still at 0, because
    // SetImageRange or StartTitleOverlay has not run, end here too.
    if (!frame || !m_pPixelConverter || !m_pTitleBits || m_nTitleWidth <= 0 ||
        m_nTitleHeight <= 0 || m_nImageWidth <= 0 || m_nImageHeight <= 0 || top >= m_nImageHeight ||
        m_nImageRowLength != int64_t{m_nImageWidth} * 3) {
        return 0;
    }
    // Rows are clipped like columns: a title 20 rows high at top -5 shows rows 5 to 19, and at top
    // 90 in an image 100 high rows 0 to 9.
    const int64_t firstRow = std::max<int64_t>(0, -top);
    const int64_t lastRow = std::min<int64_t>(m_nImageHeight - top, m_nTitleHeight);
    if (firstColumn >= lastColumn || firstRow >= lastRow) {
        return 0;
    }
    // Another overlay type draws nothing but still counts as success.
    if (m_nOverlayType != 0 && m_nOverlayType != 1) {
        return 1;
    }
    // Addresses start at the first visible column, so none points before the
    // frame even when the title begins left of it.
    const int64_t byteOffset = (left + firstColumn) * m_wBitsPerPixel / 8;
    for (int64_t i = firstRow; i < lastRow; ++i) {
        // Title row i (0 = top of the text) is mask row height - 1 - i and
        // picture row top + i, which is buffer row height - 1 - (top + i).
        const unsigned char* maskRow =
            m_pTitleBits + (m_nTitleHeight - 1 - i) * int64_t{m_nTitleRowLength};
        // With image height 100 and top 10, title row 0 lands in buffer row 89 and title row 1 in
        // row 88.
        unsigned char* frameRow =
            frame + (m_nImageHeight - 1 - (top + i)) * int64_t{m_nImageRowLength} + byteOffset;
        for (int64_t j = firstColumn; j < lastColumn; ++j) {
            // Eight columns share a byte, leftmost in the highest bit; a set bit is background and
            // is skipped. Column 10 is byte 1, bit 0x80 >> 2 = 0x20.
            if (maskRow[j >> 3] & (0x80 >> (j & 7))) {
                continue;
            }
            // frameRow already starts at firstColumn, so the column passed is relative to it.
            unsigned char* pixel =
                m_pPixelConverter->PixelAt(frameRow, static_cast<int>(j - firstColumn));
            if (m_nOverlayType == 0) {
                m_pPixelConverter->PaintPixel(pixel);
            } else {
                m_pPixelConverter->InvertPixel(pixel);
            }
        }
    }
    return 1;
}

void COverlay::ReleasePixelConverter() {
    delete m_pPixelConverter;
    m_pPixelConverter = nullptr;
}

void COverlay::ReleaseTitleBuffer() {
    delete[] m_pszTitle;
    m_pszTitle = nullptr;
}

// The title sizes keep their values; the null pointer is what stops PaintTitle.
void COverlay::ReleaseTitleDIB() {
    delete[] m_pTitleBits;
    m_pTitleBits = nullptr;
}
