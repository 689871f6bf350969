/*
 * Finds the two font files that exported pages embed and tells which characters the Latin one has.
 * The first call of any function here runs the fontconfig search for both families, and later
 * calls read the stored result. When a family is not found, its file is empty and its character
 * set stays null.
 */
#include "reports/pdf/PdfFonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace {

// These names are both the search request and the value the answer is compared with.
constexpr const char* kLatinFamily = "Liberation Sans";
constexpr const char* kCjkFamily = "WenQuanYi Zen Hei";

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

struct FoundFont {
    std::optional<PdfFontFile> file;
    // Owned copy; null when the font is missing.
    FcCharSet* charset = nullptr;
};

// The regular TrueType face of exactly this family. fontconfig answers every
// request with its best substitute, so the family of the answer is checked.
FoundFont Find(const char* family) {
    FoundFont found;
    PatternPtr pattern(FcPatternCreate());
    if (!pattern) {
        return found;
    }
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddString(pattern.get(), FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    // Both substitutions complete the request and have to run before FcFontMatch.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match || result != FcResultMatch) {
        return found;
    }
    FcChar8* matchedFamily = nullptr;
    FcChar8* file = nullptr;
    FcChar8* format = nullptr;
    int index = 0;
    // The format is checked as well as requested, because the file goes to libharu's TrueType
    // loader. A mismatch returns an empty result, not a substitute font.
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &matchedFamily) != FcResultMatch ||
        FcStrCmpIgnoreCase(matchedFamily, reinterpret_cast<const FcChar8*>(family)) != 0 ||
        FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetString(match.get(), FC_FONTFORMAT, 0, &format) != FcResultMatch ||
        FcStrCmp(format, reinterpret_cast<const FcChar8*>("TrueType")) != 0) {
        return found;
    }
    // If the match has no index, it stays 0, the first face.
    FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    // The strings belong to `match` and die with it, so the path is copied here and the character
    // set is copied below.
    found.file = PdfFontFile{reinterpret_cast<const char*>(file), index};
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &charset) == FcResultMatch) {
        found.charset = FcCharSetCopy(charset);
    }
    return found;
}

struct Fonts {
    FoundFont latin;
    FoundFont cjk;
};

// Looked up once; the character sets are kept for the life of the process,
// like fontconfig's own cache.
const Fonts& Lookup() {
    // Initialising a local static is thread-safe, so concurrent first callers wait for one search.
    static const Fonts fonts = [] {
        Fonts found;
        if (FcInit()) {
            found.latin = Find(kLatinFamily);
            found.cjk = Find(kCjkFamily);
        }
        return found;
    }();
    return fonts;
}

} // namespace

std::optional<PdfFontFile> PdfLatinFont() {
    return Lookup().latin.file;
}

std::optional<PdfFontFile> PdfCjkFont() {
    return Lookup().cjk.file;
}

// Decides the font for each character drawn. Without a character set it answers false, which sends
// the character to the CJK font.
bool PdfLatinFontCovers(char32_t c) {
    const FcCharSet* charset = Lookup().latin.charset;
    return charset != nullptr && FcCharSetHasChar(charset, c);
}
