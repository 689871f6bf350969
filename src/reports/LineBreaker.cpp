#include "reports/LineBreaker.h"

#include <algorithm>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr int kTabSpaces = 8;
// Room for rounding when a text was sized to fill its box exactly.
constexpr double kWidthSlack = 1e-6;

// No line starts with these, and none ends with the openers.
constexpr std::u32string_view kClosers =
    U",.;:!?)]}%\u3001\u3002\uFF0C\uFF1A\uFF1B\uFF01\uFF1F\uFF09\u300D\u300F\u300B\u3009\u3011"
    U"\u3015\u201D\u2019";
constexpr std::u32string_view kOpeners =
    U"([{\uFF08\u300C\u300E\u300A\u3008\u3010\u3014\u201C\u2018";

bool CanBreakBetween(char32_t before, char32_t after) {
    if (before == U' ' || after == U' ') {
        return true;
    }
    if (kClosers.find(after) != std::u32string_view::npos ||
        kOpeners.find(before) != std::u32string_view::npos) {
        return false;
    }
    return IsCjkBreakable(before) || IsCjkBreakable(after);
}

// The end of the longest run from `begin` that fits `width`; spaces at the
// run's end take no room.
size_t FitEnd(std::u32string_view text, size_t begin, double width, const GlyphWidth& glyphWidth) {
    double used = 0;
    double pendingSpaces = 0;
    size_t end = begin;
    for (; end < text.size(); ++end) {
        double w = glyphWidth(text[end]);
        if (text[end] == U' ') {
            pendingSpaces += w;
            continue;
        }
        if (used + pendingSpaces + w > width + kWidthSlack) {
            break;
        }
        used += pendingSpaces + w;
        pendingSpaces = 0;
    }
    return end;
}

std::u32string TrimTrailingSpaces(std::u32string_view line) {
    size_t end = line.find_last_not_of(U' ');
    return std::u32string(end == std::u32string_view::npos ? std::u32string_view()
                                                           : line.substr(0, end + 1));
}

} // namespace

std::u32string Utf8ToCodePoints(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        auto byte = static_cast<unsigned char>(utf8[i]);
        int extra = byte < 0x80             ? 0
                    : (byte & 0xE0) == 0xC0 ? 1
                    : (byte & 0xF0) == 0xE0 ? 2
                    : (byte & 0xF8) == 0xF0 ? 3
                                            : -1;
        if (extra < 0 || i + extra >= utf8.size()) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        char32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (!valid || c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        out.push_back(c);
        i += extra + 1;
    }
    return out;
}

std::string CodePointsToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u32string NormaliseBoxText(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c == U'\t') {
            out.append(kTabSpaces, U' ');
        } else if (c != U'\r') {
            out.push_back(c);
        }
    }
    return out;
}

bool IsCjkBreakable(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000;
}

std::vector<std::u32string> BreakLines(std::u32string source, double width, int maxLines,
                                       const GlyphWidth& glyphWidth) {
    maxLines = std::max(maxLines, 1);
    if (maxLines == 1) {
        std::replace(source.begin(), source.end(), U'\n', U' ');
    }
    const std::u32string_view text = source;

    std::vector<std::u32string> lines;
    size_t paragraphStart = 0;
    while (paragraphStart <= text.size() && static_cast<int>(lines.size()) < maxLines) {
        size_t paragraphEnd = std::min(text.find(U'\n', paragraphStart), text.size());
        std::u32string_view paragraph = text.substr(paragraphStart, paragraphEnd - paragraphStart);
        paragraphStart = paragraphEnd + 1;

        if (paragraph.empty()) {
            lines.emplace_back();
            continue;
        }
        size_t pos = 0;
        bool softWrapped = false;
        while (pos < paragraph.size() && static_cast<int>(lines.size()) < maxLines) {
            if (softWrapped) {
                pos = std::min(paragraph.find_first_not_of(U' ', pos), paragraph.size());
                if (pos == paragraph.size()) {
                    break;
                }
            }
            size_t end = FitEnd(paragraph, pos, width, glyphWidth);
            bool lastLine = static_cast<int>(lines.size()) + 1 == maxLines;
            if (end < paragraph.size() && !lastLine) {
                size_t brk = end;
                while (brk > pos && !CanBreakBetween(paragraph[brk - 1], paragraph[brk])) {
                    --brk;
                }
                // A word wider than the box breaks where the box ends; at
                // least one character moves on so the loop ends.
                end = brk > pos ? brk : std::max(end, pos + 1);
            }
            lines.push_back(TrimTrailingSpaces(paragraph.substr(pos, end - pos)));
            pos = lastLine ? paragraph.size() : end;
            softWrapped = true;
        }
    }
    return lines;
}

double LineWidth(std::u32string_view line, const GlyphWidth& glyphWidth) {
    double width = 0;
    size_t end = line.find_last_not_of(U' ');
    if (end == std::u32string_view::npos) {
        return 0;
    }
    for (char32_t c : line.substr(0, end + 1)) {
        width += glyphWidth(c);
    }
    return width;
}
