#pragma once
// Synthetic Windows bitmaps like the scanner's screens: 24-bit, or 16-bit
// 5-6-5 with the colour masks the scanner writes (pixels at byte 70). The
// picture (gradients, a grid and a bright ring) makes crops and labels easy
// to see.

#include <cstdint>
#include <vector>

// `bits` is 24 or 16; width and height from 1 to 4096. Empty otherwise.
std::vector<uint8_t> MakeSyntheticBitmap(int width, int height, int bits);
