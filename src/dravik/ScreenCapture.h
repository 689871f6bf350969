#pragma once
// Internal: copies a square of the X11 screen at a window's upper-left corner,
// side = window width rounded down to a multiple of 4. Talks to the display of
// DISPLAY through its own short-lived xcb connection, so X errors come back as
// values and no process-wide Xlib error handler is touched.

#include <vector>

namespace dravik {

// rgb receives side * side pixels, rows top-down, red-green-blue; parts of the
// square off the screen are black. False when nothing could be captured.
bool CaptureScreenSquare(unsigned long window, std::vector<unsigned char>& rgb, unsigned int& side);

} // namespace dravik
