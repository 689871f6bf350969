// Decodes arbitrary bytes as a JPEG file through JpegFile::JpegFileToRGB, the
// way a caller reads a file it was handed. The input goes to one temporary
// file per process, rewritten for every run.
#include "dravik/JpegFile.h"
#include "dravik/MessageHandler.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

void Ignore(const char*, const char*, DravikIcon) {}

struct InputFile {
    InputFile() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-jpeg-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            close(fd);
            path = pattern;
        }
    }
    ~InputFile() {
        if (!path.empty()) {
            std::remove(path.c_str());
        }
    }
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static InputFile input;
    static const DravikMessageHandler previous = SetDravikMessageHandler(Ignore);
    (void)previous;
    FILE* file = std::fopen(input.path.c_str(), "wb");
    if (!file) {
        std::abort();
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // Headers may claim up to 65500 x 65500 pixels; decoding such a picture
    // from a few bytes of input only measures the allocator. A megapixel is
    // larger than any picture the scanner sends and keeps the runs quick.
    unsigned int width = 0;
    unsigned int height = 0;
    if (!JpegFile::GetJPGDimensions(input.path.c_str(), width, height) ||
        uint64_t{width} * height > 1048576) {
        return 0;
    }
    delete[] JpegFile::JpegFileToRGB(input.path.c_str(), width, height);
    return 0;
}
