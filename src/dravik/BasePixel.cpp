/*
 * Holds the paint colour and the pixel size and does the byte work that derived converters share;
 * painting is left to them through PaintPixel.
 */
#include "dravik/BasePixel.h"

#include <cstddef>

CBasePixel::CBasePixel() : m_byColor{0, 0, 0}, m_nBytesPerPixel(1) {}

CBasePixel::~CBasePixel() = default;

void CBasePixel::PaintPixel(unsigned char*) {}

void CBasePixel::InvertPixel(unsigned char* pixel) {
    if (!pixel) {
        return;
    }
    for (int i = 0; i < m_nBytesPerPixel; ++i) {
        pixel[i] = static_cast<unsigned char>(~pixel[i]);
    }
}

void CBasePixel::ColorChanged() {}

void CBasePixel::SetPaintColor(unsigned char first, unsigned char second, unsigned char third) {
    m_byColor[0] = first;
    m_byColor[1] = second;
    m_byColor[2] = third;
    // Runs after all three bytes are stored, so an override sees the complete new colour.
    ColorChanged();
}

void CBasePixel::SetBytesPerPixel(int bytes) {
    m_nBytesPerPixel = bytes;
}

// The column is widened before multiplying, so the offset cannot overflow int.
unsigned char* CBasePixel::PixelAt(unsigned char* row, int column) const {
    return row + static_cast<std::ptrdiff_t>(column) * m_nBytesPerPixel;
}
