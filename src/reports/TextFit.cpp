#include "reports/TextFit.h"

#include "reports/LineBreaker.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The sizes tried between the full one and the smallest, largest first.
constexpr int kSizeSteps = 6;

GlyphWidth At(const TextMeasure& measure, double size) {
    return [&measure, size](char32_t c) { return measure.glyphWidth(c, size); };
}

// How many lines of the size the box holds; at least one.
int LinesHeld(const TextMeasure& measure, double height, double size) {
    const double pitch = measure.lineHeight(size);
    if (pitch <= 0) {
        return 1;
    }
    // A little slack, so a box sized for n lines holds n.
    return std::max(1, static_cast<int>(std::floor(height / pitch + 1e-6)));
}

// The line shortened until it and the ellipsis fit the width.
std::u32string WithEllipsis(std::u32string line, double width, const GlyphWidth& glyphWidth) {
    const double mark = LineWidth(kEllipsis, glyphWidth);
    while (!line.empty() && LineWidth(line, glyphWidth) + mark > width) {
        line.pop_back();
    }
    while (!line.empty() && line.back() == U' ') {
        line.pop_back();
    }
    return line + std::u32string(kEllipsis);
}

} // namespace

FittedText FitText(std::u32string_view text, double width, double height, double size,
                   const TextMeasure& measure, FitMode mode) {
    FittedText fit;
    fit.size = size;
    if (text.empty() || width <= 0 || size <= 0) {
        return fit;
    }
    const bool hardBreaks = text.find(U'\n') != std::u32string_view::npos;
    const double natural = LineWidth(text, At(measure, size));
    const double smallest = size * kSmallestScale;

    // One line, whole, at the size or shrunk.
    if (!hardBreaks || mode == FitMode::OneLine) {
        std::u32string one(text);
        std::replace(one.begin(), one.end(), U'\n', U' ');
        const double oneWidth = hardBreaks ? LineWidth(one, At(measure, size)) : natural;
        if (oneWidth <= width) {
            fit.lines = {one};
            return fit;
        }
        const double shrunk = size * width / oneWidth;
        if (shrunk >= smallest) {
            fit.size = shrunk;
            fit.lines = {one};
            return fit;
        }
        if (mode == FitMode::OneLine) {
            fit.size = smallest;
            fit.lines = {WithEllipsis(one, width, At(measure, smallest))};
            fit.cut = true;
            return fit;
        }
    }

    // Wrapped, at the largest size whose lines the box holds.
    for (int step = 0; step <= kSizeSteps; ++step) {
        const double tried = size - (size - smallest) * step / kSizeSteps;
        std::vector<std::u32string> lines =
            BreakLines(std::u32string(text), width, INT_MAX, At(measure, tried));
        if (static_cast<int>(lines.size()) <= LinesHeld(measure, height, tried) ||
            (mode == FitMode::NeverCut && step == kSizeSteps)) {
            fit.size = tried;
            fit.lines = std::move(lines);
            return fit;
        }
    }

    // Cut at the smallest size, visibly.
    fit.size = smallest;
    std::vector<std::u32string> lines =
        BreakLines(std::u32string(text), width, INT_MAX, At(measure, smallest));
    lines.resize(static_cast<size_t>(LinesHeld(measure, height, smallest)));
    lines.back() = WithEllipsis(lines.back(), width, At(measure, smallest));
    fit.lines = std::move(lines);
    fit.cut = true;
    return fit;
}
