#include "SyntheticBitmap.h"

#include <algorithm>
#include <cmath>

namespace {

void Put16(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
    out[offset] = static_cast<uint8_t>(value);
    out[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
    Put16(out, offset, value & 0xFFFF);
    Put16(out, offset + 2, value >> 16);
}

struct Rgb {
    uint8_t r, g, b;
};

Rgb PixelAt(int x, int y, int width, int height) {
    double dx = x - width / 2.0;
    double dy = y - height / 2.0;
    double radius = std::min(width, height) / 3.0;
    double distance = std::sqrt(dx * dx + dy * dy);
    if (std::fabs(distance - radius) < 3) {
        return {240, 240, 240};
    }
    if (x % 64 == 0 || y % 64 == 0) {
        return {90, 90, 90};
    }
    return {static_cast<uint8_t>(x * 255 / std::max(width - 1, 1)),
            static_cast<uint8_t>(y * 255 / std::max(height - 1, 1)), 64};
}

} // namespace

std::vector<uint8_t> MakeSyntheticBitmap(int width, int height, int bits) {
    if ((bits != 24 && bits != 16) || width < 1 || height < 1 || width > 4096 || height > 4096) {
        return {};
    }
    const size_t bytesPerPixel = bits / 8;
    const size_t rowSize = (width * bytesPerPixel + 3) / 4 * 4;
    const size_t imageSize = rowSize * height;
    const size_t pixelOffset = bits == 24 ? 54 : 70;
    std::vector<uint8_t> out(pixelOffset + imageSize, 0);

    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<uint32_t>(out.size()));
    Put32(out, 10, static_cast<uint32_t>(pixelOffset));
    Put32(out, 14, 40);
    Put32(out, 18, static_cast<uint32_t>(width));
    Put32(out, 22, static_cast<uint32_t>(height));
    Put16(out, 26, 1);
    Put16(out, 28, static_cast<uint32_t>(bits));
    Put32(out, 30, bits == 24 ? 0 : 3); // BI_RGB, or BI_BITFIELDS with masks
    Put32(out, 34, static_cast<uint32_t>(imageSize));
    Put32(out, 38, 2835); // 72 dpi
    Put32(out, 42, 2835);
    if (bits == 16) {
        Put32(out, 54, 0xF800);
        Put32(out, 58, 0x07E0);
        Put32(out, 62, 0x001F);
        Put32(out, 66, 0);
    }

    // Bottom-up rows, as Windows bitmaps store them.
    for (int y = 0; y < height; ++y) {
        size_t row = pixelOffset + rowSize * static_cast<size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            Rgb c = PixelAt(x, y, width, height);
            size_t at = row + static_cast<size_t>(x) * bytesPerPixel;
            if (bits == 24) {
                out[at] = c.b;
                out[at + 1] = c.g;
                out[at + 2] = c.r;
            } else {
                Put16(out, at,
                      static_cast<uint32_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3));
            }
        }
    }
    return out;
}
