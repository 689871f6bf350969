#pragma once
// How a text is fitted into a box of a report page, the one rule of the
// printed page, the preview and the PDF: a text is drawn whole at its size
// when it fits on one line; otherwise its font shrinks, to no less than
// kSmallestScale of its size; otherwise it wraps inside the box, at the
// largest size down to that smallest one whose lines the box holds; only
// when nothing else is possible is it cut, and then visibly: its last line
// ends in "…". A text that must never be cut (an identifier) wraps at the
// smallest size however many lines that takes, and the caller makes room for
// them. Sizes are in the caller's unit; pure functions, any thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TextMeasure {
    // The advance of a character at a font size.
    std::function<double(char32_t, double)> glyphWidth;
    // The distance from one line to the next at a font size.
    std::function<double(double)> lineHeight;
};

struct FittedText {
    double size = 0;
    std::vector<std::u32string> lines;
    bool cut = false;

    double Height(const TextMeasure& measure) const {
        return static_cast<double>(lines.size()) * measure.lineHeight(size);
    }
};

enum class FitMode {
    Wrap,     // may wrap when the box is tall enough, cut at its bottom
    OneLine,  // a single line (a table cell): shrinks, then cuts
    NeverCut, // wraps into as many lines as it takes
};

constexpr double kSmallestScale = 0.7;
constexpr std::u32string_view kEllipsis = U"\u2026";

// The text (hard breaks "\n" kept) in a box `width` wide and `height` high
// at font size `size`. A box lower than one line still holds one.
FittedText FitText(std::u32string_view text, double width, double height, double size,
                   const TextMeasure& measure, FitMode mode = FitMode::Wrap);
