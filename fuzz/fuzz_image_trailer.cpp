// Picture files with a brightness and contrast trailer: whatever the value
// at bytes 2-5 and the file's length claim, the reader touches no byte
// outside the picture buffer it was given and the file it reads. The first
// two input bytes choose the size of the loaded picture's buffer; the rest
// is the file.

#include "imagetools/ImageAdjust.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::string path = "/tmp/velmora-fuzz-trailer-" + std::to_string(getpid()) + ".bmp";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    const bool written = std::fwrite(data + 2, 1, size - 2, file) == size - 2;
    if (std::fclose(file) != 0 || !written) {
        return 0;
    }
    AdjustablePicture picture;
    picture.nWidth = data[0] % 64 + 1;
    picture.nHeight = data[1] % 16 + 1;
    picture.nChannels = 3;
    picture.pixels.assign(picture.RowBytes() * static_cast<size_t>(picture.nHeight), 0);
    int brightness = 0;
    int contrast = 0;
    if (ReadAdjustTrailer(path, picture, brightness, contrast) == TrailerRead::Read) {
        AdjustablePicture adjusted;
        AdjustPicture(picture, adjusted, brightness % 256, contrast % 101);
    }
    std::remove(path.c_str());
    return 0;
}
