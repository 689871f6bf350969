/*
 * Builds a complete PNG in memory and then writes it to disk in one go. The rows, each led by a
 * filter byte, are gathered in one buffer, compressed by zlib in a single call and cut into IDAT
 * chunks between IHDR and IEND. The file is opened only after compression has succeeded, so an
 * earlier failure leaves an existing file at that path untouched.
 */
#include "dravik/PngWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <zlib.h>

namespace dravik {
namespace {

void PutBigEndian(std::vector<unsigned char>& out, uint32_t value) {
    out.push_back(static_cast<unsigned char>(value >> 24));
    out.push_back(static_cast<unsigned char>(value >> 16));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

// The length field counts the data alone, while the checksum covers type and data, so the CRC
// starts at typeAt, just after the length.
void PutChunk(std::vector<unsigned char>& out, const char type[4], const unsigned char* data,
              size_t size) {
    PutBigEndian(out, static_cast<uint32_t>(size));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(4 + size));
    PutBigEndian(out, static_cast<uint32_t>(crc));
}

} // namespace

bool WriteRgbPng(const char* path, const unsigned char* rgb, unsigned int width,
                 unsigned int height) {
    // PNG sizes are 31-bit; every row starts with its filter type (0, none).
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu) {
        return false;
    }
    const size_t rowBytes = size_t{width} * 3;
    std::vector<unsigned char> raw;
    raw.reserve((rowBytes + 1) * height);
    for (size_t y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgb + y * rowBytes, rgb + (y + 1) * rowBytes);
    }
    // packedSize goes in as the room available and comes out as the bytes used; packed keeps its
    // larger size, so the chunk loop must go by packedSize.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        return false;
    }

    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> png(kSignature, kSignature + sizeof kSignature);
    std::vector<unsigned char> header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no interlace
    PutChunk(png, "IHDR", header.data(), header.size());
    constexpr size_t kChunk = 1 << 20;
    for (size_t at = 0; at < packedSize; at += kChunk) {
        PutChunk(png, "IDAT", packed.data() + at, std::min(kChunk, packedSize - at));
    }
    PutChunk(png, "IEND", nullptr, 0);

    FILE* file = std::fopen(path, "wb");
    if (!file) {
        return false;
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // The file is closed even after a short write, and the result of closing counts too, because
    // buffered bytes may fail to reach the disk only then.
    if (std::fclose(file) != 0 || !written) {
        std::remove(path);
        return false;
    }
    return true;
}

} // namespace dravik
