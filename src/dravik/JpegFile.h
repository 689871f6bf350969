#pragma once
// JPEG files as plain 24-bit RGB buffers (rows top-down, 3 bytes per pixel in
// the order red, green, blue, rows packed without padding) and conversions of
// such buffers. Every function is static, keeps no state and may run on any
// thread. Buffers the library returns are allocated with new[] and belong to
// the caller, who frees them with delete[]. Paths are file-system paths (UTF-8
// on Debian). Failures return null or 0; where noted, the reason also goes to
// the message handler (MessageHandler.h).

#include "dravik/DravikExport.h"

class DRAVIK_API JpegFile {
public:
    // The class only groups the functions; objects hold nothing.
    JpegFile();
    ~JpegFile();
    JpegFile(const JpegFile&);
    JpegFile& operator=(const JpegFile&);

    // Decodes the file with the JPEG library's default output settings. A
    // grayscale image comes back with red, green and blue equal; an image of
    // another component count (CMYK) comes back black. width and height are 0
    // unless a buffer is returned. An unopenable file ("JPEG :\nCan't open
    // <path>\n"), a fatal decoding error ("JPEG Fatal Error" with the JPEG
    // library's text) or a failed allocation ("JpegFile :\nOut of memory") is
    // reported and gives null. Warnings (a truncated file) do not stop
    // decoding; the JPEG library prints them to standard error.
    static unsigned char* JpegFileToRGB(const char* path, unsigned int& width,
                                        unsigned int& height);

    // Writes the buffer as a baseline JPEG with the given quality (0-100):
    // three RGB components when color is true, otherwise one gray component
    // (gray = 0.587 G + 0.299 R + 0.114 B, truncated). Returns 1 when written,
    // 0 for a null buffer, a zero size or a reported failure; a file left
    // half-written by a fatal JPEG error stays on disk.
    static int RGBToJpegFile(const char* path, const unsigned char* rgb, unsigned int width,
                             unsigned int height, bool color, int quality);

    // Reads only the header. Returns 1 and the size, or 0 (width and height
    // untouched) after reporting why.
    static int GetJPGDimensions(const char* path, unsigned int& width, unsigned int& height);

    // Exchanges the first and third byte of every pixel. 0 for a null buffer.
    static int BGRFromRGB(unsigned char* buffer, unsigned int width, unsigned int height);

    // Sets all three bytes of every pixel to its gray value, computed as for a
    // grayscale file. 0 for a null buffer.
    static int MakeGrayScale(unsigned char* buffer, unsigned int width, unsigned int height);

    // Copies the pixels into rows padded to a multiple of 4 bytes (row length
    // ((width * 24 + 31) / 32) * 4, padding zeroed), the layout of a 24-bit
    // device-independent bitmap, and stores the row length. Null for a null
    // buffer, a row length beyond the range of unsigned int or a failed
    // allocation.
    static unsigned char* MakeDwordAlignedBuf(const unsigned char* rgb, unsigned int width,
                                              unsigned int height, unsigned int& rowLength);

    // Packs rows rowLength bytes apart back into an RGB buffer. Null for a null
    // buffer, a row length shorter than width * 3 or a failed allocation.
    static unsigned char* RGBFromDWORDAligned(const unsigned char* aligned, unsigned int width,
                                              unsigned int rowLength, unsigned int height);

    // Turns the buffer upside down in place. 0 for a null buffer.
    static int VertFlipBuf(unsigned char* buffer, unsigned int rowLength, unsigned int height);

    // Captures a square of the screen whose side is the width of the X11
    // window (rounded down to a multiple of 4), starting at the window's
    // upper-left corner, and writes it to path as an RGB PNG (the path is used
    // as given). Parts of the square outside the screen are black; what other
    // windows cover is captured as it is seen. The display is the one named by
    // DISPLAY. Returns 1 when the file was written; 0 when no display can be
    // reached, the window does not exist, is narrower than 4 pixels, its
    // screen's pixel format is not a true-colour one of 16, 24 or 32 bits, or
    // the file cannot be written (no file is left behind).
    static int SaveSonoFile(const char* path, unsigned long window);
};
