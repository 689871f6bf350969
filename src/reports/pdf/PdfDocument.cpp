/*
 * Builds a single PDF page through libharu and saves it as one file. The constructor sets up the
 * document, the page and the Latin font; drawing calls then place text, pictures and lines, and
 * Save turns the result into bytes and puts them on disk. libharu reports a problem through a
 * callback that only notes the first error code, and Check turns that note into the outcome that
 * stops later drawing. TextBox lays text out with the same cached glyph widths it draws with, so
 * the fonts a text needs are loaded before it is measured.
 */
#include "reports/pdf/PdfDocument.h"

#include "reports/LineBreaker.h"
#include "reports/PictureFit.h"
#include "reports/pdf/PdfFonts.h"

#include <hpdf.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Pictures are kept at print resolution of the box they fill, no finer.
constexpr double kPictureDpi = 300;
constexpr int kJpegQuality = 90;

// With 32-bit values the text takes at most 37 characters, so the buffer cannot cut it.
std::string LibraryDetail(HPDF_STATUS error, HPDF_STATUS detail) {
    char text[64];
    std::snprintf(text, sizeof text, "libharu error 0x%04X (%u)", static_cast<unsigned>(error),
                  static_cast<unsigned>(detail));
    return text;
}

// Compares the extension in lower case, so "FONT.TTC" counts too. The lambda takes unsigned char
// because tolower is undefined for negative values.
bool IsCollection(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == ".ttc";
}

// Writes the whole buffer to a new file beside `path` and renames it over
// `path`, so a failure leaves no partial file and keeps any previous one.
PdfOutcome WriteFileAtomically(const std::string& path, const std::vector<HPDF_BYTE>& data) {
    namespace fs = std::filesystem;
    auto failed = [&](int error) {
        return PdfOutcome{PdfResult::WriteFailed, path + ": " + std::strerror(error)};
    };
    fs::path target(path);
    // A path such as "out/" names no file to rename onto, so it is refused before anything is
    // created.
    if (target.filename().empty()) {
        return failed(EISDIR);
    }
    // The temporary file must sit in the target's own directory, because rename cannot cross file
    // systems. "out/a.pdf" gives "out/.a.pdf.XXXXXX", whose last six characters mkstemp replaces
    // in place.
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        return failed(errno);
    }
    size_t written = 0;
    int error = 0;
    // write may take only part of the buffer, so the loop goes on from the bytes already written;
    // a call interrupted by a signal is simply repeated.
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        written += static_cast<size_t>(n);
    }
    // mkstemp creates the file readable by its owner only, hence the change of mode. The fsync
    // comes before the rename so that the final name does not point at data that has not reached
    // the disk.
    if (error == 0 && (fchmod(fd, 0644) != 0 || fsync(fd) != 0)) {
        error = errno;
    }
    // The descriptor is closed on failure as well, but an earlier error is the one that gets
    // reported.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temp.c_str());
        return failed(error);
    }
    return {};
}

} // namespace

// State behind CPdfDocument. The page and the fonts are handles owned by the libharu document and
// go away with it. A libharu error travels from OnError into `error`, and from there through Check
// into `outcome`.
struct CPdfDocument::Impl {
    HPDF_Doc pdf = nullptr;
    HPDF_Page page = nullptr;
    HPDF_Font latin = nullptr;
    HPDF_Font cjk = nullptr;
    // Set before the first attempt, so a missing font is looked up and reported once.
    bool bCjkTried = false;
    double fontSize = 12;
    // Zero means not set; TextBox then uses the font size.
    double leading = 0;
    PdfOutcome outcome;
    // The first error libharu reported since the last check.
    HPDF_STATUS error = HPDF_OK;
    HPDF_STATUS errorDetail = 0;
    // Glyph advances in thousandths of the font size.
    std::unordered_map<char32_t, double> latinWidths;
    std::unordered_map<char32_t, double> cjkWidths;

    // libharu calls this in the middle of its own work, so it only stores the codes. Later errors
    // are often consequences of the first and are dropped.
    static void OnError(HPDF_STATUS code, HPDF_STATUS detail, void* data) {
        auto* self = static_cast<Impl*>(data);
        if (self->error == HPDF_OK) {
            self->error = code;
            self->errorDetail = detail;
        }
    }

    bool Failed() const { return !outcome.Ok(); }

    // Keeps the first failure; later ones do not replace it.
    void Fail(PdfResult result, std::string detail) {
        if (outcome.Ok()) {
            outcome = {result, std::move(detail)};
        }
    }

    // Turns an error libharu reported into the document's outcome.
    bool Check() {
        if (error != HPDF_OK) {
            Fail(PdfResult::LibraryFailed, LibraryDetail(error, errorDetail));
        }
        return !Failed();
    }

    // An error that only means "skip this": the document goes on.
    void Forgive() {
        HPDF_ResetError(pdf);
        error = HPDF_OK;
    }

    // Loads the file for embedding and opens it with the UTF-8 encoding, which the constructor
    // must have enabled first. Check runs before the null test so that libharu's code is reported
    // in preference to the general message.
    HPDF_Font LoadFont(const PdfFontFile& file) {
        const char* name =
            IsCollection(file.path)
                ? HPDF_LoadTTFontFromFile2(pdf, file.path.c_str(),
                                           static_cast<HPDF_UINT>(file.index), HPDF_TRUE)
                : HPDF_LoadTTFontFromFile(pdf, file.path.c_str(), HPDF_TRUE);
        HPDF_Font font = name ? HPDF_GetFont(pdf, name, "UTF-8") : nullptr;
        if (!Check()) {
            return nullptr;
        }
        if (!font) {
            Fail(PdfResult::LibraryFailed, "cannot load " + file.path);
        }
        return font;
    }

    // Returns true when the font is ready. A failed attempt is recorded in the outcome and so
    // stops the whole document, not just the text that asked.
    bool EnsureCjk() {
        if (cjk || bCjkTried) {
            return cjk != nullptr;
        }
        bCjkTried = true;
        auto file = PdfCjkFont();
        if (!file) {
            Fail(PdfResult::FontMissing, "WenQuanYi Zen Hei");
            return false;
        }
        cjk = LoadFont(*file);
        return cjk != nullptr;
    }

    bool IsLatin(char32_t c) const { return PdfLatinFontCovers(c); }

    // The box text as drawn: tabs as spaces, no carriage returns or other
    // control characters, nothing beyond the basic plane (neither font nor
    // encoding reaches it).
    static std::u32string Prepare(std::string_view text) {
        std::u32string chars = NormaliseBoxText(Utf8ToCodePoints(text));
        for (char32_t& c : chars) {
            if (c >= 0x10000) {
                c = U'?';
            } else if (c < 0x20 && c != U'\n') {
                c = U' ';
            }
        }
        return chars;
    }

    // Line feeds are left out because they separate lines and are not drawn; otherwise they could
    // pull in the second font for no glyph.
    bool NeedsCjk(std::u32string_view chars) const {
        return std::any_of(chars.begin(), chars.end(),
                           [this](char32_t c) { return c != U'\n' && !IsLatin(c); });
    }

    // Advance of one character in thousandths of the font size, asked from libharu once and then
    // cached. The font is chosen by the same test as in DrawLine, so measured and drawn widths
    // agree. The CJK font must be loaded before a character outside the Latin font gets here.
    double Units(char32_t c) {
        bool isLatin = IsLatin(c);
        auto& cache = isLatin ? latinWidths : cjkWidths;
        if (auto it = cache.find(c); it != cache.end()) {
            return it->second;
        }
        std::string bytes = CodePointsToUtf8(std::u32string_view(&c, 1));
        HPDF_TextWidth width = HPDF_Font_TextWidth(isLatin ? latin : cjk,
                                                   reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                                                   static_cast<HPDF_UINT>(bytes.size()));
        return cache[c] = width.width;
    }

    // Draws one line from (x, baseline), switching fonts where the
    // characters need it.
    void DrawLine(std::u32string_view line, double x, double baseline, double size) {
        size_t begin = 0;
        while (begin < line.size()) {
            bool isLatin = IsLatin(line[begin]);
            size_t end = begin;
            double advance = 0;
            // Gathers the longest run in one font and adds up its width, which tells where the
            // next run starts. Three glyphs of 556 units at size 15 move x by 3 * 556 * 15 / 1000
            // = 25.02 points.
            while (end < line.size() && IsLatin(line[end]) == isLatin) {
                advance += Units(line[end]) * size / 1000;
                ++end;
            }
            HPDF_Page_SetFontAndSize(page, isLatin ? latin : cjk, static_cast<HPDF_REAL>(size));
            std::string run = CodePointsToUtf8(line.substr(begin, end - begin));
            HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(baseline),
                              run.c_str());
            x += advance;
            begin = end;
        }
    }
};

CPdfDocument::CPdfDocument() : m(std::make_unique<Impl>()) {
    // The callback receives the Impl pointer, which stays valid because Impl lives on the heap as
    // long as the document does.
    m->pdf = HPDF_New(&Impl::OnError, m.get());
    if (!m->pdf) {
        m->Fail(PdfResult::LibraryFailed, "cannot create a PDF document");
        return;
    }
    HPDF_SetCompressionMode(m->pdf, HPDF_COMP_ALL);
    HPDF_SetInfoAttr(m->pdf, HPDF_INFO_CREATOR, "Velmora");
    m->page = HPDF_AddPage(m->pdf);
    if (m->page) {
        HPDF_Page_SetSize(m->page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    }
    // Must come before LoadFont, which asks for the "UTF-8" encoding by name.
    HPDF_UseUTFEncodings(m->pdf);
    if (!m->Check()) {
        return;
    }
    auto latin = PdfLatinFont();
    if (!latin) {
        m->Fail(PdfResult::FontMissing, "Liberation Sans");
        return;
    }
    m->latin = m->LoadFont(*latin);
}

// Defined here, where Impl is complete, as unique_ptr needs. The document is freed before Impl, so
// the callback's pointer is still good during HPDF_Free.
CPdfDocument::~CPdfDocument() {
    if (m->pdf) {
        HPDF_Free(m->pdf);
    }
}

const PdfOutcome& CPdfDocument::Outcome() const {
    return m->outcome;
}

void CPdfDocument::UseFontsFor(std::string_view text) {
    if (!m->Failed() && m->NeedsCjk(Impl::Prepare(text))) {
        m->EnsureCjk();
    }
}

// Only stored; TextBox applies it. It must be above zero, because the line height is divided by
// it.
void CPdfDocument::SetFontSize(double size) {
    m->fontSize = size;
}

void CPdfDocument::SetTextLeading(double leading) {
    m->leading = leading;
}

void CPdfDocument::BeginText() {
    if (!m->Failed()) {
        HPDF_Page_BeginText(m->page);
        m->Check();
    }
}

void CPdfDocument::EndText() {
    if (!m->Failed()) {
        HPDF_Page_EndText(m->page);
        m->Check();
    }
}

// Prepares the text, fits it into the box with FitText, then draws the resulting lines from the
// top down. It changes no position or state that the next box depends on, apart from a font loaded
// on demand.
void CPdfDocument::TextBox(double left, double top, double right, double bottom,
                           std::string_view text, PdfAlign align, FitMode mode,
                           std::optional<double> roomBottom) {
    if (m->Failed()) {
        return;
    }
    std::u32string chars = Impl::Prepare(text);
    if (m->NeedsCjk(chars) && !m->EnsureCjk()) {
        return;
    }

    const double size = m->fontSize;
    const double leading = m->leading > 0 ? m->leading : size;
    double ascent = HPDF_Font_GetAscent(m->latin);
    double descent = HPDF_Font_GetDescent(m->latin);
    // Once the second font is loaded its metrics count for each box, even one with Latin text
    // only.
    if (m->cjk) {
        ascent = std::max<double>(ascent, HPDF_Font_GetAscent(m->cjk));
        descent = std::min<double>(descent, HPDF_Font_GetDescent(m->cjk));
    }
    // Lines follow each other by the leading, and never closer than the
    // fonts' extent, so that wrapped lines do not touch; both scale with the
    // size the text is fitted at.
    const double extent = (ascent - descent) * size / 1000;
    const double pitch = std::max(leading, extent);
    TextMeasure measure;
    measure.glyphWidth = [this](char32_t c, double at) { return m->Units(c) * at / 1000; };
    measure.lineHeight = [pitch, size](double at) { return pitch * at / size; };
    const double lowest = std::min(bottom, roomBottom.value_or(bottom));
    // n lines take (n - 1) * pitch + extent, so adding pitch - extent to the height lets the
    // fitter count whole pitches. A box 60 high with pitch 20 and extent 17 gives 63, room for
    // three lines, which really take 57. A box without height gets exactly one pitch.
    const double room = lowest < top ? top - lowest - extent + pitch : pitch;
    const FittedText fit = FitText(chars, right - left, room, size, measure, mode);

    // A line shrunk to fit keeps the baseline of the full size, in line with
    // its neighbours.
    const double firstBaseline = top - ascent * (fit.lines.size() > 1 ? fit.size : size) / 1000;
    auto width = [&measure, &fit](char32_t c) { return measure.glyphWidth(c, fit.size); };
    const double step = measure.lineHeight(fit.size);
    for (size_t k = 0; k < fit.lines.size(); ++k) {
        double lineWidth = LineWidth(fit.lines[k], width);
        double x = left;
        if (align == PdfAlign::Right) {
            x = right - lineWidth;
        } else if (align == PdfAlign::Center) {
            x = left + (right - left - lineWidth) / 2;
        }
        std::u32string_view line = fit.lines[k];
        // Drops trailing spaces. For a line of spaces only, find_last_not_of returns npos, and
        // adding 1 wraps it to 0, which leaves an empty line that draws nothing.
        line = line.substr(0, line.find_last_not_of(U' ') + 1);
        m->DrawLine(line, x, firstBaseline - static_cast<double>(k) * step, fit.size);
    }
    m->Check();
}

// Decodes, shrinks and re-encodes the file before libharu sees it. A problem up to and including
// the image load skips the picture and leaves the document usable; an error while drawing it fails
// the document.
bool CPdfDocument::Picture(const std::string& path, int x, int y, int width, int height) {
    if (m->Failed() || path.empty()) {
        return false;
    }
    std::vector<uchar> jpeg;
    FittedBox fit;
    try {
        cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
        if (image.empty()) {
            return false;
        }
        fit = FitPicture(image.cols, image.rows, x, y, width, height);
        // Pixels wanted across the fitted width, divided by those present. 240 points at 300 dpi
        // need 1000 pixels, so a picture 2000 wide is halved; a scale of 1 or more leaves it as it
        // is, since enlarging adds no detail.
        double scale = fit.width * kPictureDpi / 72 / image.cols;
        if (scale < 1) {
            cv::Mat smaller;
            cv::resize(image, smaller, cv::Size(), scale, scale, cv::INTER_AREA);
            image = smaller;
        }
        if (!cv::imencode(".jpg", image, jpeg, {cv::IMWRITE_JPEG_QUALITY, kJpegQuality})) {
            return false;
        }
    } catch (const std::exception&) {
        // OpenCV throws for some damaged files: such a picture is skipped
        // like one that does not load.
        return false;
    }
    HPDF_Image image =
        HPDF_LoadJpegImageFromMem(m->pdf, jpeg.data(), static_cast<HPDF_UINT>(jpeg.size()));
    if (!image) {
        m->Forgive();
        return false;
    }
    // The box is measured upwards from (x, y); centring is symmetric, so
    // the fitted box's offsets hold either way.
    HPDF_Page_DrawImage(m->page, image, static_cast<HPDF_REAL>(fit.left),
                        static_cast<HPDF_REAL>(fit.top), static_cast<HPDF_REAL>(fit.width),
                        static_cast<HPDF_REAL>(fit.height));
    m->Check();
    return !m->Failed();
}

// Like the dash, the width must be set while no path is open, that is before the first Line or
// after Stroke; libharu refuses it in between.
void CPdfDocument::SetLineWidth(double width) {
    if (!m->Failed()) {
        HPDF_Page_SetLineWidth(m->page, static_cast<HPDF_REAL>(width));
        m->Check();
    }
}

void CPdfDocument::SetDash(double length, double phase) {
    if (!m->Failed()) {
        // A pattern of one entry serves for both dash and gap. The casts drop fractions, so
        // lengths are whole points.
        HPDF_UINT16 pattern[] = {static_cast<HPDF_UINT16>(length)};
        HPDF_Page_SetDash(m->page, pattern, 1, static_cast<HPDF_UINT>(phase));
        m->Check();
    }
}

// Only adds a segment to the current path; nothing shows until Stroke paints the collected
// segments with the width and dash then in force.
void CPdfDocument::Line(double x1, double y1, double x2, double y2) {
    if (!m->Failed()) {
        HPDF_Page_MoveTo(m->page, static_cast<HPDF_REAL>(x1), static_cast<HPDF_REAL>(y1));
        HPDF_Page_LineTo(m->page, static_cast<HPDF_REAL>(x2), static_cast<HPDF_REAL>(y2));
        m->Check();
    }
}

void CPdfDocument::Stroke() {
    if (!m->Failed()) {
        HPDF_Page_Stroke(m->page);
        m->Check();
    }
}

// Renders into memory first, so the disk is touched only once libharu has finished without error.
// A failed write is returned to the caller but not kept in Outcome.
PdfOutcome CPdfDocument::Save(const std::string& path) {
    if (!m->Check()) {
        return m->outcome;
    }
    HPDF_SaveToStream(m->pdf);
    HPDF_UINT32 size = m->Check() ? HPDF_GetStreamSize(m->pdf) : 0;
    std::vector<HPDF_BYTE> bytes(size);
    if (size > 0) {
        // `size` goes in as the buffer's capacity and comes back as the bytes delivered, so the
        // vector is trimmed to it.
        HPDF_GetContents(m->pdf, bytes.data(), &size);
        bytes.resize(size);
    }
    if (!m->Check()) {
        return m->outcome;
    }
    if (bytes.empty()) {
        return {PdfResult::LibraryFailed, "empty document"};
    }
    return WriteFileAtomically(path, bytes);
}
