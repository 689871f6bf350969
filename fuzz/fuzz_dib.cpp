// Received bitmaps as files: CDib loads and reverses them and the 16-bit
// widening rewrites them, whatever their headers claim. Every pixel byte
// CDib hands out is read, so the sanitizers see any pointer past the file.

#include "devicelink/ImageFileOps.h"
#include "imagetools/Dib.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string ScratchPath() {
    return "/tmp/velmora-fuzz-dib-" + std::to_string(getpid()) + ".bmp";
}

bool WriteScratch(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

// Loads `path` and touches everything CDib says it holds.
unsigned Exercise(const std::string& path) {
    CDib dib;
    if (dib.LoadFile(path.c_str()) != 0) {
        return 0;
    }
    unsigned sum = dib.GetNumColors() + dib.GetRowBytes();
    dib.VectRev();
    const uint8_t* bits = dib.GetBits();
    for (size_t i = 0; i < dib.GetBitsSize(); ++i) {
        sum += bits[i];
    }
    if (dib.ColorTable() != nullptr) {
        sum += dib.ColorTable()[0];
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = ScratchPath();
    if (!WriteScratch(path, data, size)) {
        return 0;
    }
    volatile unsigned sink = Exercise(path);
    if (ConvertBmp16To24(path)) {
        sink = sink + Exercise(path);
    }
    std::remove(path.c_str());
    return 0;
}
