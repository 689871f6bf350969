/*
 * Reads a square of pixels from the X11 root window and converts them to packed RGB. The window's
 * geometry gives the side and the root, its translated origin gives the position on that root, and
 * the part inside the screen is fetched as one image. The channel masks of the visual and the
 * server's format for the image's depth then tell how to decode the data. Owning pointers hold the
 * connection and the replies, so early returns release them.
 */
#include "dravik/ScreenCapture.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace dravik {
namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// xcb hands errors back for the caller to free; only the reply matters here.
// `error` is read through a reference, so only after the reply call beside it
// in the argument list has filled it, whichever argument is evaluated first.
template <typename T> Reply<T> Take(T* reply, xcb_generic_error_t*& error) {
    std::free(error);
    error = nullptr;
    return Reply<T>(reply);
}

const xcb_screen_t* ScreenOfRoot(const xcb_setup_t* setup, xcb_window_t root) {
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == root) {
            return it.data;
        }
    }
    return nullptr;
}

// Visuals are listed per depth, so the search has to walk the depths of the screen and the visuals
// within each.
const xcb_visualtype_t* VisualOf(const xcb_screen_t* screen, xcb_visualid_t id) {
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem;
         xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
             xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id == id) {
                return visual.data;
            }
        }
    }
    return nullptr;
}

const xcb_format_t* FormatOfDepth(const xcb_setup_t* setup, uint8_t depth) {
    const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
    const int count = xcb_setup_pixmap_formats_length(setup);
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth) {
            return &formats[i];
        }
    }
    return nullptr;
}

// Scales a channel of any width to 0..255, rounded to nearest. With mask 0xF800 the shift is 11
// and the maximum 31, so a field of 16 gives (16 * 255 + 15) / 31 = 132. A zero mask must leave
// early, as the maximum would be a zero divisor.
unsigned char Channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const uint32_t maximum = mask >> shift;
    const uint64_t value = (pixel & mask) >> shift;
    return static_cast<unsigned char>((value * 255 + maximum / 2) / maximum);
}

} // namespace

bool CaptureScreenSquare(unsigned long window, std::vector<unsigned char>& rgb,
                         unsigned int& side) {
    if (window == 0 || window > UINT32_MAX) {
        return false;
    }
    std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, nullptr));
    xcb_connection_t* c = connection.get();
    // xcb_connect reports failure through the state of the connection object, not a null pointer,
    // and a failed one still has to be disconnected.
    if (xcb_connection_has_error(c)) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window);
    xcb_generic_error_t* error = nullptr;
    auto geometry = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), &error), error);
    if (!geometry) {
        return false;
    }
    auto origin = Take(xcb_translate_coordinates_reply(
                           c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), &error),
                       error);
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = ScreenOfRoot(setup, geometry->root);
    // A width of 1023 gives 1020; a window narrower than 4 pixels gives 0 and fails below. The
    // caller's side is already overwritten when that happens.
    side = geometry->width / 4u * 4u;
    if (!origin || !screen || side == 0) {
        return false;
    }

    // The square may reach past the window and the screen: only its on-screen
    // part is read, the rest stays black.
    const int left = origin->dst_x;
    const int top = origin->dst_y;
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    const int x1 = std::min(left + static_cast<int>(side), int{screen->width_in_pixels});
    const int y1 = std::min(top + static_cast<int>(side), int{screen->height_in_pixels});
    // The black fill precedes the overlap test, so a square wholly off the screen succeeds as a
    // black picture. With left = -10 and side = 100, x0 is 0 and x1 is 90: 90 columns are read.
    rgb.assign(size_t{side} * side * 3, 0);
    if (x1 <= x0 || y1 <= y0) {
        return true;
    }
    const auto width = static_cast<uint16_t>(x1 - x0);
    const auto height = static_cast<uint16_t>(y1 - y0);
    error = nullptr;
    auto image =
        Take(xcb_get_image_reply(c,
                                 xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root,
                                               static_cast<int16_t>(x0), static_cast<int16_t>(y0),
                                               width, height, UINT32_MAX),
                                 &error),
             error);
    if (!image) {
        return false;
    }
    const xcb_format_t* format = FormatOfDepth(setup, image->depth);
    const xcb_visualtype_t* visual =
        VisualOf(screen, image->visual ? image->visual : screen->root_visual);
    // Only true and direct colour visuals describe a pixel by channel masks, which the decoding
    // below relies on.
    if (!format || !visual ||
        (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
         visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR) ||
        (format->bits_per_pixel != 16 && format->bits_per_pixel != 24 &&
         format->bits_per_pixel != 32) ||
        format->scanline_pad == 0) {
        return false;
    }
    const size_t pixelBytes = format->bits_per_pixel / 8u;
    const size_t padBits = format->scanline_pad;
    // Rows are padded to a multiple of scanline_pad bits: 101 pixels of 24 bits take 2424 bits,
    // which a pad of 32 raises to 2432, or 304 bytes.
    const size_t stride =
        (size_t{width} * format->bits_per_pixel + padBits - 1) / padBits * padBits / 8;
    const uint8_t* data = xcb_get_image_data(image.get());
    if (static_cast<size_t>(xcb_get_image_data_length(image.get())) < stride * height) {
        return false;
    }
    const bool lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* source = data + y * stride;
        // Rows in rgb span the full side, so the visible part starts y0 - top rows down and x0 -
        // left columns in; for left = -10 that is column 10.
        unsigned char* target =
            rgb.data() + ((size_t(y0 - top) + y) * side + size_t(x0 - left)) * 3;
        for (size_t x = 0; x < width; ++x, source += pixelBytes, target += 3) {
            uint32_t pixel = 0;
            for (size_t b = 0; b < pixelBytes; ++b) {
                // The server's byte order decides, not the host's: the bytes 0x12 0x34 become
                // 0x3412 when the least significant comes first, otherwise 0x1234.
                const size_t shift = lsbFirst ? b * 8 : (pixelBytes - 1 - b) * 8;
                pixel |= uint32_t{source[b]} << shift;
            }
            target[0] = Channel(pixel, visual->red_mask);
            target[1] = Channel(pixel, visual->green_mask);
            target[2] = Channel(pixel, visual->blue_mask);
        }
    }
    return true;
}

} // namespace dravik
