/*
 * Turns a line of text into a 1-bit bitmap in which cleared bits are text. fontconfig sorts the
 * fonts, and the first candidate that FreeType opens as a scalable face is set to the requested
 * height. The characters are then walked twice, once to add up the advances into a width and once
 * to draw along a moving pen. Both walks must load glyphs alike and skip the same failures, or the
 * drawing would not match the measured width. The caller's mask is replaced only at the end, so a
 * failure leaves it as it was.
 */
#include "dravik/TitleMask.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

namespace dravik {
namespace {

constexpr int kDefaultCharacterHeight = 20;
constexpr int kMaxFontHeight = 4096;
constexpr int64_t kMaxTitleSide = 65535;
constexpr int64_t kMaxMaskBytes = int64_t{64} << 20;

struct FontFile {
    std::string path;
    int index = 0;
};

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;
using Face = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

// A font whose pattern carries no character set counts as not covering the text.
bool Covers(FcPattern* font, const std::u32string& text) {
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) {
        return false;
    }
    for (char32_t ch : text) {
        if (!FcCharSetHasChar(charset, ch)) {
            return false;
        }
    }
    return true;
}

// The path is copied because it belongs to the pattern, whose font set is destroyed when
// Candidates returns. Without a path the string stays empty and OpenFace skips the entry.
FontFile FileOf(FcPattern* font) {
    FontFile file;
    FcChar8* path = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) == FcResultMatch) {
        file.path = reinterpret_cast<const char*>(path);
    }
    FcPatternGetInteger(font, FC_INDEX, 0, &file.index);
    return file;
}

// Fonts in fontconfig's order of preference for the title's face, scalable
// only; the first that has a glyph for every character comes first.
std::vector<FontFile> Candidates(const std::u32string& text) {
    std::vector<FontFile> files;
    std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
    if (!pattern) {
        return files;
    }
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("宋体"));
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(400));
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    // FcFontSort expects a pattern that has been through both substitutions, the configuration's
    // rules first and the defaults after them.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off. With it on, a font that covers the title alone could be dropped
    // because earlier fonts together already supply its characters.
    std::unique_ptr<FcFontSet, FontSetDeleter> sorted(
        FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    if (!sorted) {
        return files;
    }
    size_t covering = SIZE_MAX;
    for (int i = 0; i < sorted->nfont; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcBool scalable = FcFalse;
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) {
            continue;
        }
        // The index is taken from files, not from the sorted set, since skipped bitmap fonts make
        // the two differ.
        if (covering == SIZE_MAX && Covers(font, text)) {
            covering = files.size();
        }
        files.push_back(FileOf(font));
    }
    if (covering != SIZE_MAX) {
        // Moves the covering font to the front and keeps the others in order: with covering = 2, A
        // B C D becomes C A B D.
        std::rotate(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(covering),
                    files.begin() + static_cast<std::ptrdiff_t>(covering) + 1);
    }
    return files;
}

Face OpenFace(FT_Library library, const std::vector<FontFile>& candidates) {
    for (const FontFile& file : candidates) {
        FT_Face face = nullptr;
        if (!file.path.empty() && FT_New_Face(library, file.path.c_str(), file.index, &face) == 0) {
            if (FT_IS_SCALABLE(face)) {
                return Face(face);
            }
            FT_Done_Face(face);
        }
    }
    return Face();
}

// The font's ascent and descent in font units, as a Windows font reports its
// cell: the OS/2 table's Windows metrics when present.
void CellMetrics(FT_Face face, int64_t& ascent, int64_t& descent) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    } else {
        ascent = face->ascender;
        descent = -face->descender;
    }
    // SetSize divides by this sum, so metrics that add up to zero or less are replaced by one em
    // of ascent.
    if (ascent + descent <= 0) {
        ascent = face->units_per_EM;
        descent = 0;
    }
}

// Sets the size and gives the cell's height and the baseline's row in it.
bool SetSize(FT_Face face, int fontHeight, int32_t& cellHeight, int32_t& baseline) {
    if (fontHeight == 0) {
        fontHeight = -kDefaultCharacterHeight;
    }
    // Checked before the value is negated below, since the negation of the smallest int would
    // overflow.
    if (fontHeight < -kMaxFontHeight || fontHeight > kMaxFontHeight) {
        return false;
    }
    int64_t ascent = 0;
    int64_t descent = 0;
    CellMetrics(face, ascent, descent);
    const int64_t units = ascent + descent;
    int64_t em26 = 0; // character height in 1/64 pixel
    // Example with 1000 units per em, ascent 900 and descent 300: a height of -20 gives em26 =
    // 1280 and a cell of (1200 * 20 + 500) / 1000 = 24, while a height of 24 leads to the same
    // em26 from the cell side. The baseline is then row (24 * 900 + 600) / 1200 = 18.
    if (fontHeight < 0) {
        em26 = int64_t{-fontHeight} * 64;
        cellHeight = static_cast<int32_t>((units * -fontHeight + face->units_per_EM / 2) /
                                          face->units_per_EM);
    } else {
        em26 = int64_t{fontHeight} * 64 * face->units_per_EM / units;
        cellHeight = fontHeight;
    }
    // At 72 dpi a point equals a pixel, so a size in 1/64 pixel can be passed as 1/64 point.
    if (em26 < 1 || FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(em26), 72, 72) != 0) {
        return false;
    }
    baseline = static_cast<int32_t>((int64_t{cellHeight} * ascent + units / 2) / units);
    return cellHeight > 0;
}

// A character the font lacks maps to index 0, so the font's missing-glyph shape is drawn and
// measured instead of the character being skipped.
bool LoadGlyph(FT_Face face, char32_t ch) {
    const FT_UInt index = FT_Get_Char_Index(face, ch);
    return FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0;
}

// The advance is in 1/64 pixel and is rounded to whole pixels: 672, or 10.5 pixels, gives 11.
int32_t Advance(FT_Face face) {
    return static_cast<int32_t>((face->glyph->advance.x + 32) >> 6);
}

bool Ink(const FT_Bitmap& bitmap, unsigned int x, unsigned int y) {
    const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        return row[x >> 3] & (0x80 >> (x & 7));
    }
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        return row[x] >= 128;
    }
    return false;
}

// bitmap_top counts upwards from the baseline: with baseline 18 and bitmap_top 14 the glyph starts
// at row 4, which a 24-row mask stores as row 19 because it is bottom-up. Pixels outside the mask
// are dropped, as a glyph may reach beyond its own advance. A blank such as a space has no buffer
// to draw.
void DrawGlyph(const FT_GlyphSlot glyph, int64_t penX, int32_t baseline, TitleMask& mask) {
    const FT_Bitmap& bitmap = glyph->bitmap;
    if (!bitmap.buffer) {
        return;
    }
    const int64_t left = penX + glyph->bitmap_left;
    const int64_t top = int64_t{baseline} - glyph->bitmap_top;
    for (unsigned int gy = 0; gy < bitmap.rows; ++gy) {
        const int64_t y = top + gy;
        if (y < 0 || y >= mask.height) {
            continue;
        }
        unsigned char* row = mask.bits.data() + (mask.height - 1 - y) * int64_t{mask.rowLength};
        for (unsigned int gx = 0; gx < bitmap.width; ++gx) {
            const int64_t x = left + gx;
            if (x >= 0 && x < mask.width && Ink(bitmap, gx, gy)) {
                row[x >> 3] = static_cast<unsigned char>(row[x >> 3] & ~(0x80 >> (x & 7)));
            }
        }
    }
}

} // namespace

bool RenderTitleMask(const wchar_t* text, int fontHeight, TitleMask& mask) {
    std::u32string title;
    for (const wchar_t* ch = text; ch && *ch; ++ch) {
        title.push_back(static_cast<char32_t>(*ch));
    }
    if (title.empty() || !FcInit()) {
        return false;
    }
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) {
        return false;
    }
    // Declared before face and so destroyed after it; a face must be closed while its library
    // still exists.
    Library library(rawLibrary);
    Face face = OpenFace(library.get(), Candidates(title));
    int32_t cellHeight = 0;
    int32_t baseline = 0;
    if (!face || !SetSize(face.get(), fontHeight, cellHeight, baseline)) {
        return false;
    }

    int64_t width = 0;
    for (char32_t ch : title) {
        if (LoadGlyph(face.get(), ch)) {
            width += Advance(face.get());
        }
    }
    // Rounds up to whole 4-byte groups: 32 pixels take 4 bytes, 33 take 8. The limits are tested
    // in 64 bits before the values are narrowed.
    const int64_t rowLength = ((width + 31) >> 3) & ~int64_t{3};
    if (width <= 0 || width > kMaxTitleSide || cellHeight > kMaxTitleSide ||
        rowLength * cellHeight > kMaxMaskBytes) {
        return false;
    }
    TitleMask rendered;
    rendered.width = static_cast<int32_t>(width);
    rendered.height = cellHeight;
    rendered.rowLength = static_cast<int32_t>(rowLength);
    // Everything starts as background; DrawGlyph only clears bits, so overlapping glyphs merge.
    rendered.bits.assign(static_cast<size_t>(rowLength * cellHeight), 0xFF);
    int64_t penX = 0;
    for (char32_t ch : title) {
        if (LoadGlyph(face.get(), ch)) {
            DrawGlyph(face->glyph, penX, baseline, rendered);
            penX += Advance(face.get());
        }
    }
    mask = std::move(rendered);
    return true;
}

} // namespace dravik
