#pragma once
// Breaks the text of one report text box into the lines that fit its width:
// "\n" is a hard break, a line may break at spaces and between any two CJK
// characters, a word wider than the box breaks between characters, and the
// last line the box holds is cut where the box ends. Pure functions, any
// thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 to code points; a malformed sequence becomes U+FFFD.
std::u32string Utf8ToCodePoints(std::string_view utf8);
std::string CodePointsToUtf8(std::u32string_view text);

// Carriage returns dropped, every tab replaced by eight spaces.
std::u32string NormaliseBoxText(std::u32string_view text);

// Ideographs, kana, hangul and full-width forms: a line may break on either
// side of them.
bool IsCjkBreakable(char32_t c);

using GlyphWidth = std::function<double(char32_t)>;

// The lines of `text` in a box `width` wide that holds at most `maxLines`
// lines (at least one). A soft-wrapped line loses its leading and trailing
// spaces; a line after a hard break keeps its indentation. With one line
// only, hard breaks read as spaces.
std::vector<std::u32string> BreakLines(std::u32string text, double width, int maxLines,
                                       const GlyphWidth& glyphWidth);

// The width of a line as drawn, trailing spaces left out.
double LineWidth(std::u32string_view line, const GlyphWidth& glyphWidth);
