#pragma once
// Internal: writes an 8-bit RGB PNG (rows top-down, no padding). Returns false
// when the file cannot be written completely; a partial file is removed.

namespace dravik {

bool WriteRgbPng(const char* path, const unsigned char* rgb, unsigned int width,
                 unsigned int height);

} // namespace dravik
