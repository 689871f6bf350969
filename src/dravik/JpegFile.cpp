/*
 * Converts between JPEG files and packed RGB buffers through libjpeg, and reshapes such buffers in
 * memory. The JPEG functions open the file, own the coding object and hand both to a helper
 * (DecodeRows, ReadHeader or EncodeRows) that calls setjmp and drives libjpeg. Whether the helper
 * ends normally or by a jump, control comes back to its caller, which cleans up in one place.
 * SaveSonoFile goes another way: it captures the screen and writes a PNG.
 */
#include "dravik/JpegFile.h"

#include "dravik/PngWriter.h"
#include "dravik/ScreenCapture.h"
#include "dravik/ShowMessage.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// libjpeg reports a fatal error through error_exit, which must not return.
// Ours shows the library's message and jumps back to the setjmp in the
// function that drives the coding. The coding objects live in that function's
// caller, so no local changed after setjmp is read after the jump and no
// object with a destructor is skipped by it; the caller then destroys the
// coding object, closes the file and frees its buffers.
struct JpegErrorManager {
    // Must stay the first member: libjpeg hands back only a pointer to it, and ExitWithMessage
    // casts that to the whole struct to reach `jump`.
    jpeg_error_mgr standard;
    std::jmp_buf jump;
};

void ExitWithMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    dravik::ShowMessage("JPEG Fatal Error", text, DravikIcon::Error);
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// jpeg_std_error fills in all the default handlers, so error_exit has to be replaced after it.
// Warnings keep the default handling.
jpeg_error_mgr* UseErrorManager(JpegErrorManager* manager) {
    jpeg_std_error(&manager->standard);
    manager->standard.error_exit = ExitWithMessage;
    return &manager->standard;
}

// A null path is kept away from fopen and reported like a file that cannot be opened, with an
// empty name.
FILE* OpenFile(const char* path, const char* mode, const char* reporter) {
    FILE* file = path ? std::fopen(path, mode) : nullptr;
    if (!file) {
        const std::string text =
            std::string(reporter) + " :\nCan't open " + (path ? path : "") + "\n";
        dravik::ShowMessage("", text.c_str(), DravikIcon::None);
    }
    return file;
}

// The weights add up to 1, so the sum stays within a byte and the cast only drops the fraction:
// pure red 255 gives 76.245, stored as 76.
unsigned char GrayOf(unsigned char red, unsigned char green, unsigned char blue) {
    return static_cast<unsigned char>((0.587 * green + 0.299 * red) + 0.114 * blue);
}

// Decodes into *rgb, which the caller owns even when this fails.
bool DecodeRows(jpeg_decompress_struct* cinfo, JpegErrorManager* error, FILE* file,
                unsigned char** rgb, unsigned int* width, unsigned int* height) {
    // Installed before jpeg_create_decompress, which can already fail and report through it.
    cinfo->err = UseErrorManager(error);
    // A fatal error in any libjpeg call below lands here, possibly with *rgb already allocated.
    if (setjmp(error->jump)) {
        return false;
    }
    jpeg_create_decompress(cinfo);
    jpeg_stdio_src(cinfo, file);
    jpeg_read_header(cinfo, TRUE);
    jpeg_start_decompress(cinfo);

    // Three bytes a pixel whatever the file holds. The buffer is zeroed, so rows that neither copy
    // branch below fills stay black.
    const size_t rowBytes = size_t{cinfo->output_width} * 3;
    *rgb = new (std::nothrow) unsigned char[rowBytes * cinfo->output_height]();
    if (!*rgb) {
        dravik::ShowMessage("", "JpegFile :\nOut of memory", DravikIcon::Error);
        return false;
    }
    *width = cinfo->output_width;
    *height = cinfo->output_height;

    // One row in the decoder's own component count. It comes from libjpeg's image pool and goes
    // with the coding object, so an error jump does not leak it.
    JSAMPARRAY line = (*cinfo->mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
        cinfo->output_width * static_cast<JDIMENSION>(cinfo->output_components), 1);
    while (cinfo->output_scanline < cinfo->output_height) {
        // jpeg_read_scanlines advances output_scanline, so the target row is worked out before the
        // call.
        unsigned char* row = *rgb + rowBytes * cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, line, 1) != 1) {
            return false;
        }
        if (cinfo->output_components == 3) {
            std::memcpy(row, line[0], rowBytes);
        } else if (cinfo->output_components == 1) {
            for (JDIMENSION x = 0; x < cinfo->output_width; ++x) {
                std::memset(row + size_t{x} * 3, line[0][x], 3);
            }
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// Stops after the header, so no pixel is decoded; the size is the one stored in the file.
bool ReadHeader(jpeg_decompress_struct* cinfo, JpegErrorManager* error, FILE* file,
                unsigned int* width, unsigned int* height) {
    cinfo->err = UseErrorManager(error);
    if (setjmp(error->jump)) {
        return false;
    }
    jpeg_create_decompress(cinfo);
    jpeg_stdio_src(cinfo, file);
    jpeg_read_header(cinfo, TRUE);
    *width = cinfo->image_width;
    *height = cinfo->image_height;
    return true;
}

bool EncodeRows(jpeg_compress_struct* cinfo, JpegErrorManager* error, FILE* file,
                const unsigned char* pixels, unsigned int width, unsigned int height,
                int components, int quality) {
    cinfo->err = UseErrorManager(error);
    if (setjmp(error->jump)) {
        return false;
    }
    jpeg_create_compress(cinfo);
    jpeg_stdio_dest(cinfo, file);
    cinfo->image_width = width;
    cinfo->image_height = height;
    cinfo->input_components = components;
    cinfo->in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Picks its settings from in_color_space, so it must follow that assignment, and it must
    // precede the quality call, whose tables it would reset.
    jpeg_set_defaults(cinfo);
    // TRUE keeps the quantisation values within the 255 that baseline JPEG allows, even at low
    // quality.
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    const size_t rowBytes = size_t{width} * static_cast<size_t>(components);
    while (cinfo->next_scanline < cinfo->image_height) {
        // libjpeg takes rows through non-const pointers but only reads them.
        JSAMPROW row = const_cast<unsigned char*>(pixels + rowBytes * cinfo->next_scanline);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

} // namespace

JpegFile::JpegFile() = default;
JpegFile::~JpegFile() = default;
JpegFile::JpegFile(const JpegFile&) = default;
JpegFile& JpegFile::operator=(const JpegFile&) = default;

unsigned char* JpegFile::JpegFileToRGB(const char* path, unsigned int& width,
                                       unsigned int& height) {
    width = 0;
    height = 0;
    FILE* file = OpenFile(path, "rb", "JPEG");
    if (!file) {
        return nullptr;
    }
    // Zeroed, so it has no memory manager yet and destroying it does nothing if creation fails
    // early.
    jpeg_decompress_struct cinfo{};
    JpegErrorManager error{};
    unsigned char* rgb = nullptr;
    const bool decoded = DecodeRows(&cinfo, &error, file, &rgb, &width, &height);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    // A failure can come after the buffer and the size were set, so both are undone here.
    if (!decoded) {
        delete[] rgb;
        width = 0;
        height = 0;
        return nullptr;
    }
    return rgb;
}

int JpegFile::RGBToJpegFile(const char* path, const unsigned char* rgb, unsigned int width,
                            unsigned int height, bool color, int quality) {
    if (!rgb || width == 0 || height == 0) {
        return 0;
    }
    const size_t pixels = size_t{width} * height;
    unsigned char* gray = nullptr;
    // The gray copy is made before the file is opened, because opening with "wb" empties an
    // existing file; running out of memory here leaves that file as it was.
    if (!color) {
        gray = new (std::nothrow) unsigned char[pixels];
        if (!gray) {
            dravik::ShowMessage("", "Memory error", DravikIcon::Error);
            return 0;
        }
        for (size_t i = 0; i < pixels; ++i) {
            gray[i] = GrayOf(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
        }
    }
    FILE* file = OpenFile(path, "wb", "JpegFile");
    if (!file) {
        delete[] gray;
        return 0;
    }
    jpeg_compress_struct cinfo{};
    JpegErrorManager error{};
    const bool encoded =
        EncodeRows(&cinfo, &error, file, color ? rgb : gray, width, height, color ? 3 : 1, quality);
    jpeg_destroy_compress(&cinfo);
    // fclose writes out what is still buffered and can fail, for instance on a full disk, so its
    // result counts towards success.
    const bool closed = std::fclose(file) == 0;
    delete[] gray;
    return encoded && closed ? 1 : 0;
}

int JpegFile::GetJPGDimensions(const char* path, unsigned int& width, unsigned int& height) {
    FILE* file = OpenFile(path, "rb", "JPEG");
    if (!file) {
        return 0;
    }
    jpeg_decompress_struct cinfo{};
    JpegErrorManager error{};
    // Read into locals so that the caller's values survive a failed header.
    unsigned int headerWidth = 0;
    unsigned int headerHeight = 0;
    const bool read = ReadHeader(&cinfo, &error, file, &headerWidth, &headerHeight);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    if (!read) {
        return 0;
    }
    width = headerWidth;
    height = headerHeight;
    return 1;
}

int JpegFile::BGRFromRGB(unsigned char* buffer, unsigned int width, unsigned int height) {
    if (!buffer) {
        return 0;
    }
    const size_t pixels = size_t{width} * height;
    for (size_t i = 0; i < pixels; ++i) {
        std::swap(buffer[i * 3], buffer[i * 3 + 2]);
    }
    return 1;
}

int JpegFile::MakeGrayScale(unsigned char* buffer, unsigned int width, unsigned int height) {
    if (!buffer) {
        return 0;
    }
    const size_t pixels = size_t{width} * height;
    for (size_t i = 0; i < pixels; ++i) {
        unsigned char* pixel = buffer + i * 3;
        // The gray value is computed before memset starts writing, so the pixel can be both source
        // and target.
        std::memset(pixel, GrayOf(pixel[0], pixel[1], pixel[2]), 3);
    }
    return 1;
}

unsigned char* JpegFile::MakeDwordAlignedBuf(const unsigned char* rgb, unsigned int width,
                                             unsigned int height, unsigned int& rowLength) {
    // Rounds the row up to whole 32-bit units: width 5 needs 120 bits, (120 + 31) / 32 = 4 units,
    // so 16 bytes, one of them padding. The 64-bit arithmetic lets the check below catch a row
    // that is too long instead of wrapping.
    const uint64_t padded = (uint64_t{width} * 24 + 31) / 32 * 4;
    if (!rgb || padded > UINT_MAX) {
        return nullptr;
    }
    auto* aligned = new (std::nothrow) unsigned char[padded * height]();
    if (!aligned) {
        return nullptr;
    }
    const size_t rowBytes = size_t{width} * 3;
    for (size_t y = 0; y < height; ++y) {
        std::memcpy(aligned + y * padded, rgb + y * rowBytes, rowBytes);
    }
    rowLength = static_cast<unsigned int>(padded);
    return aligned;
}

unsigned char* JpegFile::RGBFromDWORDAligned(const unsigned char* aligned, unsigned int width,
                                             unsigned int rowLength, unsigned int height) {
    const size_t rowBytes = size_t{width} * 3;
    // With a shorter row length each copy would run into the next row, and the last one past the
    // end of the source.
    if (!aligned || rowLength < rowBytes) {
        return nullptr;
    }
    auto* rgb = new (std::nothrow) unsigned char[rowBytes * height];
    if (!rgb) {
        return nullptr;
    }
    for (size_t y = 0; y < height; ++y) {
        std::memcpy(rgb + y * rowBytes, aligned + y * rowLength, rowBytes);
    }
    return rgb;
}

int JpegFile::VertFlipBuf(unsigned char* buffer, unsigned int rowLength, unsigned int height) {
    if (!buffer) {
        return 0;
    }
    // `bottom` is one past the lower row, so it cannot wrap below zero. Height 5 swaps rows 0 and
    // 4, then 1 and 3, and stops at top 2, bottom 3 with the middle row in place; heights 0 and 1
    // swap nothing.
    for (size_t top = 0, bottom = height; top + 1 < bottom; ++top, --bottom) {
        std::swap_ranges(buffer + top * rowLength, buffer + (top + 1) * rowLength,
                         buffer + (bottom - 1) * rowLength);
    }
    return 1;
}

// The capture comes first, so a failed one leaves the path untouched.
int JpegFile::SaveSonoFile(const char* path, unsigned long window) {
    std::vector<unsigned char> rgb;
    unsigned int side = 0;
    if (!path || !dravik::CaptureScreenSquare(window, rgb, side)) {
        return 0;
    }
    return dravik::WriteRgbPng(path, rgb.data(), side, side) ? 1 : 0;
}
