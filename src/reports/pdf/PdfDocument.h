#pragma once
// One A4 portrait PDF page on libharu, the only code that speaks to it.
// Every text is UTF-8 and drawn in embedded fonts (PdfFonts.h) by our own
// line breaker; pictures are re-encoded as JPEG in memory. The first failure
// is kept and makes later calls do nothing; Save then reports it and writes
// nothing. Not thread-safe; one document per export.

#include "reports/TextFit.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

enum class PdfAlign { Left = 0, Right = 1, Center = 2 };

enum class PdfResult {
    Written,
    // Not one of the five report kinds: nothing was written.
    UnknownKind,
    // An embedded font is not installed.
    FontMissing,
    // libharu refused a call; the detail names the error code.
    LibraryFailed,
    // The file could not be written or renamed into place; an existing file
    // of that name is untouched.
    WriteFailed,
    // A picture is larger than the export decodes; nothing was written.
    PictureTooLarge,
};

struct PdfOutcome {
    PdfResult result = PdfResult::Written;
    std::string detail;
    bool Ok() const { return result == PdfResult::Written; }
};

class CPdfDocument {
public:
    // A4 portrait in points.
    static constexpr double kWidth = 595.276;
    static constexpr double kHeight = 841.89;

    // A new document with all streams compressed, one A4 page and the Latin
    // font loaded; the font for other characters is loaded when first needed.
    CPdfDocument();
    ~CPdfDocument();
    CPdfDocument(const CPdfDocument&) = delete;
    CPdfDocument& operator=(const CPdfDocument&) = delete;

    const PdfOutcome& Outcome() const;

    // Loads the fonts the text needs. Called with every text of the page
    // before the first TextBox, so that all boxes share one set of line
    // metrics and a row of boxes shares its baseline.
    void UseFontsFor(std::string_view text);

    void SetFontSize(double size);
    // Distance between baselines; until set, the font size.
    void SetTextLeading(double leading);
    void BeginText();
    void EndText();
    // Writes the text into the box by the report pages' fitting rule
    // (TextFit.h): the first line touches the top edge, and the box holds
    // lines down to its bottom edge, or down to `roomBottom` when that is
    // lower (a field that may take its row's free height). A box whose
    // bottom is not below its top holds one line; an identifier
    // (FitMode::NeverCut) takes the lines it needs. Between BeginText and
    // EndText.
    void TextBox(double left, double top, double right, double bottom, std::string_view text,
                 PdfAlign align, FitMode mode = FitMode::Wrap,
                 std::optional<double> roomBottom = std::nullopt);
    // Draws the picture file in the box with its bottom-left corner at
    // (x, y), width x height, keeping the picture's proportions and centred
    // in the box. A missing or unreadable picture is skipped (false); the
    // file is only read. Outside BeginText and EndText.
    bool Picture(const std::string& path, int x, int y, int width, int height);

    void SetLineWidth(double width);
    // Dashes of `length` on and off, starting `phase` into the pattern.
    void SetDash(double length, double phase);
    void Line(double x1, double y1, double x2, double y2);
    void Stroke();

    // Writes the document beside `path` under a temporary name and renames
    // it into place. The path is used as it is (UTF-8).
    PdfOutcome Save(const std::string& path);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
