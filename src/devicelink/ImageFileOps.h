#pragma once
// The file steps of image reception: widening 16-bit bitmaps, cropping,
// labelling and format conversion, each on a file in place. Any thread; no
// state. A file is replaced only once its new content is completely written,
// so a failed step leaves it as it was.

#include <string>

enum class ImageFileResult {
    Done,
    // The file could not be loaded as a picture; nothing was changed.
    NotLoaded,
    // The changed picture could not be written; the file is as it was.
    SaveFailed,
};

// Rewrites a 16-bit 5-6-5 bitmap (pixel rows at byte 70, after the three
// colour masks) as a 24-bit bitmap. Each channel is widened by shifting it
// up and repeating its own lowest bits. False, with the file untouched, when
// it is not a 16-bit bitmap or does not hold all the rows its header
// announces.
bool ConvertBmp16To24(const std::string& path);

// Keeps the rectangle (from the top left) of the picture, clipped to it; the
// picture keeps its own depth and channels.
ImageFileResult CropImageFile(const std::string& path, int x, int y, int width, int height);

// Writes `text` in white with its baseline starting at (x, y): the plain
// Hershey sans-serif font at half width and full height, one pixel thick,
// 8-connected.
ImageFileResult LabelImageFile(const std::string& path, const std::string& text, int x, int y);

// Saves the picture of `source` as `target`, in the format of the target's
// extension, and deletes `source` once the target is written.
ImageFileResult ConvertImageFile(const std::string& source, const std::string& target);
