#pragma once
// Brightness and contrast of a picture file, and the trailer that keeps the
// unadjusted pixels and the two settings after the picture so that
// adjustments never compound. Pictures are read and written with OpenCV in
// the format the file name calls for. No Qt; any thread, one file at a time.
//
// Trailer layout after the L bytes of picture (L = the 32-bit little-endian
// value at bytes 2-5, the file size of a BMP header): the unadjusted pixel
// buffer (rows top-down, each padded to a multiple of 4 bytes, channels in
// blue-green-red order), then brightness and contrast as signed 32-bit
// little-endian values. A trailer counts only when it fills the file exactly
// from L to its end; anything else is no trailer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An 8-bit picture of 1, 3 or 4 channels in the trailer's buffer layout.
struct AdjustablePicture {
    int nWidth = 0;
    int nHeight = 0;
    int nChannels = 0;
    std::vector<uint8_t> pixels;

    // Bytes of one stored row: width x channels rounded up to 4.
    size_t RowBytes() const;
    bool IsLoaded() const { return !pixels.empty(); }
};

constexpr int kBrightnessMin = -255;
constexpr int kBrightnessMax = 255;
constexpr int kContrastMin = -100;
constexpr int kContrastMax = 100;

// v = s x (contrast / 100 + 1) + brightness in double, rounded to float,
// clamped to 0-255 and truncated.
uint8_t AdjustValue(uint8_t source, int brightness, int contrast);
// The formula over every byte of the buffer; `adjusted` gets the same layout.
void AdjustPicture(const AdjustablePicture& source, AdjustablePicture& adjusted, int brightness,
                   int contrast);

// The picture of the file, keeping its channel count; an empty picture when
// it cannot be decoded.
AdjustablePicture LoadAdjustablePicture(const std::string& path);

enum class TrailerRead {
    Read,      // pixels, brightness and contrast replaced from the trailer
    None,      // no trailer; nothing changed
    OpenFailed // the file cannot be opened for reading
};
// Reads the trailer of the file into a picture loaded from it. The stored
// settings are taken as they stand.
TrailerRead ReadAdjustTrailer(const std::string& path, AdjustablePicture& picture, int& brightness,
                              int& contrast);

enum class TrailerWrite {
    Written,
    OpenFailed, // the file cannot be opened for appending
    WriteFailed // opened, but not every byte was written
};
// Writes `adjusted` over the file in the format its name calls for. False
// when nothing could be written.
bool SaveAdjustedPicture(const std::string& path, const AdjustablePicture& adjusted);
// Appends the unadjusted pixels and the two settings to the file.
TrailerWrite AppendAdjustTrailer(const std::string& path, const AdjustablePicture& source,
                                 int brightness, int contrast);
