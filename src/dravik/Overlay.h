#pragma once
// Writes a one-line title into raw 24-bit frames. The title is rendered once
// (StartTitleOverlay) into a 1-bit mask, then DoTitleOverlay paints it into
// each frame in the title colour (overlay type 0) or by inverting the pixels
// under the text (type 1); any other type draws nothing.
//
// Frames: image height rows of exactly image width * 3 bytes, bottom-up (the
// first row in memory is the bottom of the picture), pixels blue, green, red.
// The frame must hold that many bytes; the title is clipped at every edge of
// the frame, so nothing outside it is written.
//
// One object is used by one thread at a time; objects share nothing.
// Failures: 0 from StartTitleOverlay and DoTitleOverlay.
//
// Choices this class makes:
// - Copies duplicate the owned converter, title text and mask.
// - An alignment other than left, centre and right draws nothing (result 0).
// - SetTitle with a null text sets an empty title; it copies at most length
//   characters and stops at the first null character. An empty title renders
//   nothing, so StartTitleOverlay returns 0.
// - A start position left of or above the frame clips the title there.
// - Font height: negative = character height in pixels, positive = cell
//   height in pixels, 0 = character height 20. Heights beyond 4096 pixels, or
//   a mask over 64 MiB, are refused.

#include "dravik/DravikExport.h"

#include <cstdint>

class CPixelRGB24;

// Where the aligned DoTitleOverlay places the title horizontally.
enum tmAlign : int { tmAlignLeft = 0, tmAlignCenter = 1, tmAlignRight = 2 };

// Kept for callers that use it; the library neither reads nor writes it.
DRAVIK_API extern int g_iTestOneFrame;

class DRAVIK_API COverlay {
public:
    COverlay();
    virtual ~COverlay();
    COverlay(const COverlay& other);
    COverlay& operator=(const COverlay& other);

    void SetTitle(const wchar_t* text, int length);
    // (red, green, blue); painted pixels read blue, green, red in memory.
    void SetTitleColor(unsigned char red, unsigned char green, unsigned char blue);
    // Upper-left corner of the title: x column, y row counted from the top.
    void SetTitleStartPosition(int32_t x, int32_t y);
    void SetImageRange(int32_t width, int32_t height);
    // 0 = paint the title colour, 1 = invert; other values draw nothing.
    void SetOverlayType(int type);

    // Renders the title with a font fontconfig finds for the face "宋体" in
    // Chinese (falling back to one that covers every character of the title),
    // weight 400. Returns 1 when the overlay is ready, 0 otherwise (then
    // inactive). Needed again after a change of title or font height.
    int StartTitleOverlay(int fontHeight);

    // Title at the start position. 1 when drawn (also for an overlay type that
    // draws nothing); 0 before a successful start, for a start position
    // at or past the right or bottom edge, or when no part of the title
    // falls inside the frame.
    int DoTitleOverlay(unsigned char* frame);
    // The same with the title aligned in the frame: the start position's y
    // gives the top row, its x only narrows the visible columns to
    // width - max(x, 0); the left edge is then at column 0 (left),
    // (width - columns) / 2 (centre) or width - columns (right).
    int DoTitleOverlay(unsigned char* frame, tmAlign alignment);

protected:
    // Renders the mask with the stored font height; 1 made, 0 not (the old
    // mask and size stay). Leaves the active flag alone.
    int CreateTitleDIBBits();
    int ActualOverlay(unsigned char* frame);
    int ActualOverlay(unsigned char* frame, tmAlign alignment);
    void ReleasePixelConverter();
    void ReleaseTitleBuffer();
    void ReleaseTitleDIB();

    CPixelRGB24* m_pPixelConverter;
    wchar_t* m_pszTitle;
    // Mask: 1 bit per pixel, rows bottom-up, m_nTitleRowLength bytes each (a
    // multiple of 4), leftmost pixel in the most significant bit, 0 = text.
    unsigned char* m_pTitleBits;
    unsigned char m_byTitleRed;
    unsigned char m_byTitleGreen;
    unsigned char m_byTitleBlue;
    int32_t m_nTitleWidth;
    int32_t m_nTitleHeight;
    int32_t m_nStartX;
    int32_t m_nStartY;
    int32_t m_nTitleRowLength;
    int32_t m_nImageWidth;
    int32_t m_nImageHeight;
    int32_t m_nImageRowLength;
    uint16_t m_wBitsPerPixel;
    int m_bActive;
    int m_nOverlayType;
    int m_nFontHeight;

private:
    // Paints title columns [firstColumn, lastColumn) with title column 0 at
    // frame column left, title row 0 at picture row m_nStartY.
    int PaintTitle(unsigned char* frame, int64_t left, int64_t firstColumn, int64_t lastColumn);
};
