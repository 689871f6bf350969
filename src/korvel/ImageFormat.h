#pragma once
// Korvel, the image format library: reads a picture file's size, draws a
// picture file into a rectangle, fills a rectangle with a two-colour gradient
// and saves a screen area around a window as a picture file. Pictures are
// decoded by Qt's image readers (BMP, JPEG, PNG, GIF and TIFF at least, told
// apart by their content); the "device context" is any active QPainter and
// coordinates are the painter's logical ones.
//
// No function reports a failure: an unreadable file draws nothing and
// measures 0 x 0, a capture without an encoder writes nothing. The drawing
// and sizing functions may run on any thread with their own painter and need
// no QGuiApplication; SaveImageToFile needs one and runs on its thread.

#include <cstdint>

#if defined(KORVEL_BUILDING)
#define KORVEL_EXPORT __attribute__((visibility("default")))
#else
#define KORVEL_EXPORT
#endif

class QPainter;
class QString;
class QWindow;

// A Windows colour value 0x00BBGGRR; the high byte is ignored.
typedef std::uint32_t COLORREF;

// Edges of a rectangle; right and bottom lie just outside it, as with a
// Windows RECT. Drawing functions give a meaning to inverted edges.
struct KorvelRect {
    int left;
    int top;
    int right;
    int bottom;
};

struct KorvelSize {
    int cx;
    int cy;
};

// One object held for the program's life keeps the imaging backend running.
// Qt needs no process-wide start for decoding and drawing (no QGuiApplication
// either), so "running" means a process-wide count of holders whose first
// start loads Qt's image readers once and warns through Qt's message handler
// when one of BMP, JPEG, PNG, GIF or TIFF is missing. A copy shares the start
// of the object it copies instead of starting again; a start ends when the
// last object sharing it goes.
class KORVEL_EXPORT CImageFormat {
public:
    CImageFormat();
    CImageFormat(const CImageFormat& other);
    CImageFormat& operator=(const CImageFormat& other);
    virtual ~CImageFormat();

    // Draws the picture file through dc. With rect->left < rect->right the
    // picture is stretched onto the rectangle without keeping its aspect
    // ratio, upside down when rect->bottom < rect->top; otherwise it is drawn
    // at its own size in pixels with its upper-left corner at (left, top).
    // A non-zero quality asks for smooth (high-quality) resampling, 0 leaves
    // the painter's own setting. Always 1.
    static int DrawImageFromFile(QPainter* dc, const QString& path, const KorvelRect* rect,
                                 int quality);

    // Width and height of the picture file in pixels; 0 x 0 when it cannot
    // be read. Always 1.
    static int GetImageSize(const QString& path, KorvelSize& size);

    // Direction 0: colour1 at the left edge to colour2 at the right edge;
    // 1: colour1 in the top row to colour2 in the bottom row; 2: two stacked
    // bands, colour1 to colour2 over the upper half and back to colour1 over
    // the lower half. Any other direction, or an empty rectangle, draws
    // nothing. Colours are opaque.
    static void FillRectWithGradientBrush(QPainter* dc, const KorvelRect* rect, COLORREF colour1,
                                          COLORREF colour2, int direction);

    // Captures the screen area around window (from 41 pixels left of and 56
    // above its frame, ((width + 166) / 4) * 4 by height + 56 pixels), appends
    // the extension of type to path (1 ".png", 2 ".bmp" as 24-bit RGB,
    // 3 ".jpg", 4 ".gif", 5 ".tif", anything else ".png") and writes the
    // capture there when Qt has an encoder for that format. GUI thread only.
    // Always 1.
    static int SaveImageToFile(int type, QString& path, QWindow* window);

private:
    std::uintptr_t m_token;
};
