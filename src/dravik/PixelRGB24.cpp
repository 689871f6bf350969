/*
 * Writes a stored colour in reverse byte order, with three bytes per pixel fixed at construction.
 */
#include "dravik/PixelRGB24.h"

CPixelRGB24::CPixelRGB24() {
    SetBytesPerPixel(3);
}

CPixelRGB24::~CPixelRGB24() = default;

void CPixelRGB24::PaintPixel(unsigned char* pixel) {
    if (!pixel) {
        return;
    }
    pixel[0] = m_byColor[2];
    pixel[1] = m_byColor[1];
    pixel[2] = m_byColor[0];
}
