#pragma once
// Pixel converter for 24-bit frames stored blue, green, red: a colour set as
// (red, green, blue) is painted as the bytes blue, green, red. Three bytes per
// pixel from construction.

#include "dravik/BasePixel.h"
#include "dravik/DravikExport.h"

class DRAVIK_API CPixelRGB24 : public CBasePixel {
public:
    CPixelRGB24();
    ~CPixelRGB24() override;
    CPixelRGB24(const CPixelRGB24&) = default;
    CPixelRGB24& operator=(const CPixelRGB24&) = default;

    // Writes the third colour byte, then the second, then the first. A null
    // address is ignored.
    void PaintPixel(unsigned char* pixel) override;
};
