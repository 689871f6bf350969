#pragma once
// The fonts embedded in exported PDF pages, found through fontconfig by
// family: Liberation Sans (Arial's metrics) for the characters it has and
// WenQuanYi Zen Hei for every other one. Any thread; the look-up runs once
// per process.

#include <optional>
#include <string>

struct PdfFontFile {
    std::string path; // absolute
    int index = 0;    // face inside a collection (.ttc)
};

std::optional<PdfFontFile> PdfLatinFont();
std::optional<PdfFontFile> PdfCjkFont();

// True when the Latin font draws the character; false also when that font
// is missing.
bool PdfLatinFontCovers(char32_t c);
