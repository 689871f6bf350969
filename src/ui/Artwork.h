#pragma once
// The program's pictures, drawn in code so they scale cleanly and need no
// binary files: tool bar button images, the welcome picture and the icons.

#include <QIcon>
#include <QPixmap>

namespace artwork {

// 64x40 image of a tool bar command (1002, 1000, 1007, 32855, 1016).
QPixmap ToolBarImage(int command);
// The 636x501 welcome picture, drawn over the welcome view's blue.
QPixmap WelcomePicture();
// Main window and tray icon.
QIcon AppIcon();

} // namespace artwork
