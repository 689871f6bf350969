#pragma once
// Builders of Windows bitmap files for the imaging and DICOM tests: 24-bit
// and 16-bit 5-6-5 (masks after the header, pixels at byte 70, as the
// scanner writes them), bottom row first, rows padded to four bytes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace imagingtest {

struct Bgr {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    bool operator==(const Bgr&) const = default;
};

inline void Put16(std::vector<uint8_t>& v, size_t at, uint16_t value) {
    v[at] = static_cast<uint8_t>(value);
    v[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) {
        v[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t{v[at]} | uint32_t{v[at + 1]} << 8 | uint32_t{v[at + 2]} << 16 |
           uint32_t{v[at + 3]} << 24;
}

inline size_t RowBytes(int width, int bits) {
    return (static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32 * 4;
}

// Headers of a bitmap whose pixels start at `offset`; the pixel area is
// zero.
inline std::vector<uint8_t> BitmapShell(int width, int height, int bits, uint32_t offset,
                                        uint32_t compression = 0) {
    size_t image = RowBytes(width, bits) * static_cast<size_t>(height);
    std::vector<uint8_t> v(offset + image, 0);
    v[0] = 'B';
    v[1] = 'M';
    Put32(v, 2, static_cast<uint32_t>(v.size()));
    Put32(v, 10, offset);
    Put32(v, 14, 40);
    Put32(v, 18, static_cast<uint32_t>(width));
    Put32(v, 22, static_cast<uint32_t>(height));
    Put16(v, 26, 1);
    Put16(v, 28, static_cast<uint16_t>(bits));
    Put32(v, 30, compression);
    Put32(v, 34, static_cast<uint32_t>(image));
    return v;
}

// A 24-bit bitmap; `pixel(x, y)` gives the colour with y = 0 the top row.
inline std::vector<uint8_t> Bitmap24(int width, int height,
                                     const std::function<Bgr(int, int)>& pixel) {
    std::vector<uint8_t> v = BitmapShell(width, height, 24, 54);
    size_t rowBytes = RowBytes(width, 24);
    for (int y = 0; y < height; ++y) {
        size_t row = 54 + static_cast<size_t>(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            Bgr c = pixel(x, y);
            v[row + 3 * static_cast<size_t>(x)] = c.b;
            v[row + 3 * static_cast<size_t>(x) + 1] = c.g;
            v[row + 3 * static_cast<size_t>(x) + 2] = c.r;
        }
    }
    return v;
}

// A 16-bit 5-6-5 bitmap with its three colour masks; `pixel(x, y)` gives
// the 16-bit value with y = 0 the top row. Row padding bytes hold 0xEE so a
// converter that copies them shows.
inline std::vector<uint8_t> Bitmap16(int width, int height,
                                     const std::function<uint16_t(int, int)>& pixel) {
    std::vector<uint8_t> v = BitmapShell(width, height, 16, 70, 3);
    Put32(v, 54, 0xF800);
    Put32(v, 58, 0x07E0);
    Put32(v, 62, 0x001F);
    size_t rowBytes = RowBytes(width, 16);
    for (int y = 0; y < height; ++y) {
        size_t row = 70 + static_cast<size_t>(height - 1 - y) * rowBytes;
        for (size_t i = 2 * static_cast<size_t>(width); i < rowBytes; ++i) {
            v[row + i] = 0xEE;
        }
        for (int x = 0; x < width; ++x) {
            Put16(v, row + 2 * static_cast<size_t>(x), pixel(x, y));
        }
    }
    return v;
}

// The colour at (x, y), y = 0 the top row, of a 24-bit bottom-up bitmap.
inline Bgr PixelOf24(const std::vector<uint8_t>& v, int x, int y) {
    uint32_t offset = Get32(v, 10);
    auto width = static_cast<int>(Get32(v, 18));
    auto height = static_cast<int>(Get32(v, 22));
    size_t at = offset + static_cast<size_t>(height - 1 - y) * RowBytes(width, 24) +
                3 * static_cast<size_t>(x);
    return {v[at], v[at + 1], v[at + 2]};
}

inline bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace imagingtest
