#pragma once
// Writes one pixel of a raw frame: paints it in a colour or inverts its bytes.
// The colour is three bytes, kept in the order they were given; how they land
// in the pixel is up to the derived class. Not thread-safe; owned by whoever
// made it (COverlay owns its converter).

#include "dravik/DravikExport.h"

class DRAVIK_API CBasePixel {
public:
    CBasePixel();
    // Virtual so that a converter can be deleted through this class.
    virtual ~CBasePixel();
    CBasePixel(const CBasePixel&) = default;
    CBasePixel& operator=(const CBasePixel&) = default;

    // Does nothing here; derived classes write the colour. A null address is
    // ignored.
    virtual void PaintPixel(unsigned char* pixel);
    // Complements each of the pixel's bytes (bytes-per-pixel of them). A null
    // address is ignored.
    virtual void InvertPixel(unsigned char* pixel);
    // Called after every colour change.
    virtual void ColorChanged();

    void SetPaintColor(unsigned char first, unsigned char second, unsigned char third);
    void SetBytesPerPixel(int bytes);
    unsigned char* PixelAt(unsigned char* row, int column) const;

protected:
    unsigned char m_byColor[3];
    int m_nBytesPerPixel;
};
