#pragma once
// Internal: renders one line of text into the overlay's 1-bit mask with
// FreeType, in a font fontconfig picks. Any thread: every call has its own
// FreeType instance.

#include <cstdint>
#include <vector>

namespace dravik {

struct TitleMask {
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowLength = 0;
    // rowLength * height bytes, rows bottom-up, most significant bit leftmost,
    // 0 = text, 1 = background (padding bits too).
    std::vector<unsigned char> bits;
};

// Face "宋体", language zh-cn, weight 400, roman; the first font of
// fontconfig's ordering that covers every character wins, else the best match.
// fontHeight as COverlay documents it. False when the text is empty, no
// scalable font can be loaded or the size is out of range.
bool RenderTitleMask(const wchar_t* text, int fontHeight, TitleMask& mask);

} // namespace dravik
