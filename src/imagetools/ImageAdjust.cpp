/*
 * Decodes a picture into one padded 8-bit buffer, maps it through a lookup table for brightness
 * and contrast, and stores the result with the source buffer behind it. On reading,
 * LoadAdjustablePicture comes first, because ReadAdjustTrailer recognises a trailer by the loaded
 * buffer's size and then overwrites those pixels. On writing, SaveAdjustedPicture comes first,
 * because it rewrites the whole file and AppendAdjustTrailer adds to the end. OpenCV exceptions
 * and file errors come back as an empty picture, false or an enum value.
 */
#include "imagetools/ImageAdjust.h"

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

constexpr size_t kSettingsBytes = 8;

// Shifts an unsigned copy, so negative settings are stored as two's complement whatever the
// machine's byte order: -2 becomes FE FF FF FF.
void PutInt32Le(uint8_t* p, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(u >> (8 * i));
    }
}

int32_t GetInt32Le(const uint8_t* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
        u |= static_cast<uint32_t>(p[i]) << (8 * i);
    }
    return static_cast<int32_t>(u);
}

int MatType(int channels) {
    return CV_MAKETYPE(CV_8U, channels);
}

} // namespace

// A row of 5 pixels with 3 channels uses 15 bytes and is stored in (15 + 3) / 4 * 4 = 16.
size_t AdjustablePicture::RowBytes() const {
    const size_t bytes = static_cast<size_t>(nWidth) * static_cast<size_t>(nChannels);
    return (bytes + 3) / 4 * 4;
}

uint8_t AdjustValue(uint8_t source, int brightness, int contrast) {
    const double exact = static_cast<double>(source) * (contrast * 0.01 + 1.0) + brightness;
    // Rounding to float absorbs tiny double errors, so a result just under a whole number is not
    // truncated to the one below. Source 100 with contrast 20 and brightness 10 gives 130.
    float v = static_cast<float>(exact);
    // Clamping has to precede the cast, as converting an out-of-range float to uint8_t is
    // undefined. Source 200 at contrast 50 gives 300, stored as 255.
    if (v > 255.0f) {
        v = 255.0f;
    } else if (v < 0.0f) {
        v = 0.0f;
    }
    return static_cast<uint8_t>(v);
}

void AdjustPicture(const AdjustablePicture& source, AdjustablePicture& adjusted, int brightness,
                   int contrast) {
    adjusted.nWidth = source.nWidth;
    adjusted.nHeight = source.nHeight;
    adjusted.nChannels = source.nChannels;
    adjusted.pixels.resize(source.pixels.size());
    // The result depends on the byte value alone, so 256 evaluations serve a picture of any size.
    // Row padding is mapped too, but the save skips it.
    uint8_t table[256];
    for (int s = 0; s < 256; ++s) {
        table[s] = AdjustValue(static_cast<uint8_t>(s), brightness, contrast);
    }
    for (size_t i = 0; i < source.pixels.size(); ++i) {
        adjusted.pixels[i] = table[source.pixels[i]];
    }
}

AdjustablePicture LoadAdjustablePicture(const std::string& path) {
    AdjustablePicture picture;
    cv::Mat image;
    try {
        image = cv::imread(path, cv::IMREAD_UNCHANGED);
        if (!image.empty() && image.depth() != CV_8U) {
            // Without IMREAD_ANYDEPTH OpenCV converts deeper samples, such as 16-bit ones, to 8
            // bits.
            image = cv::imread(path, cv::IMREAD_ANYCOLOR);
        }
    } catch (const cv::Exception&) {
        return picture;
    }
    // An empty Mat still reports one channel of depth CV_8U, so it has to be turned into 0
    // channels to fail the check below.
    const int channels = image.empty() ? 0 : image.channels();
    if (image.depth() != CV_8U || (channels != 1 && channels != 3 && channels != 4)) {
        return picture;
    }
    picture.nWidth = image.cols;
    picture.nHeight = image.rows;
    picture.nChannels = channels;
    const size_t row = picture.RowBytes();
    // Zero filling gives the padding bytes a defined value; the copy below writes only the used
    // part of each row.
    picture.pixels.assign(row * static_cast<size_t>(image.rows), 0);
    const size_t used = static_cast<size_t>(image.cols) * static_cast<size_t>(channels);
    for (int y = 0; y < image.rows; ++y) {
        std::memcpy(picture.pixels.data() + row * static_cast<size_t>(y), image.ptr(y), used);
    }
    return picture;
}

TrailerRead ReadAdjustTrailer(const std::string& path, AdjustablePicture& picture, int& brightness,
                              int& contrast) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return TrailerRead::OpenFailed;
    }
    std::error_code ec;
    const auto length = std::filesystem::file_size(path, ec);
    uint8_t head[6];
    if (ec || std::fread(head, 1, sizeof head, file.get()) != sizeof head) {
        return TrailerRead::None;
    }
    // Going back to unsigned keeps an offset of 2 GiB or more from turning negative.
    const uint64_t start = static_cast<uint32_t>(GetInt32Le(head + 2));
    const uint64_t buffer = picture.pixels.size();
    // A value at bytes 2-5 that merely lies below the file's length (a JPEG
    // or PNG can give one) does not make a trailer: it must hold exactly the
    // loaded picture's buffer and the two settings.
    if (buffer == 0 || start < sizeof head || start >= length ||
        start + buffer + kSettingsBytes != length) {
        return TrailerRead::None;
    }
    // Everything is read into a temporary first, so a short read leaves the picture and both
    // settings unchanged.
    std::vector<uint8_t> trailer(buffer + kSettingsBytes);
    if (std::fseek(file.get(), static_cast<long>(start), SEEK_SET) != 0 ||
        std::fread(trailer.data(), 1, trailer.size(), file.get()) != trailer.size()) {
        return TrailerRead::None;
    }
    std::memcpy(picture.pixels.data(), trailer.data(), buffer);
    brightness = GetInt32Le(trailer.data() + buffer);
    contrast = GetInt32Le(trailer.data() + buffer + 4);
    return TrailerRead::Read;
}

bool SaveAdjustedPicture(const std::string& path, const AdjustablePicture& adjusted) {
    if (!adjusted.IsLoaded()) {
        return false;
    }
    // The buffer's padded rows, seen through a header without copying.
    const cv::Mat image(adjusted.nHeight, adjusted.nWidth, MatType(adjusted.nChannels),
                        const_cast<uint8_t*>(adjusted.pixels.data()), adjusted.RowBytes());
    try {
        // An extension OpenCV has no encoder for may raise an exception rather than return false;
        // both end as false here.
        return cv::imwrite(path, image);
    } catch (const cv::Exception&) {
        return false;
    }
}

TrailerWrite AppendAdjustTrailer(const std::string& path, const AdjustablePicture& source,
                                 int brightness, int contrast) {
    FilePtr file(std::fopen(path.c_str(), "ab"));
    if (!file) {
        return TrailerWrite::OpenFailed;
    }
    uint8_t settings[kSettingsBytes];
    PutInt32Le(settings, brightness);
    PutInt32Le(settings + 4, contrast);
    // The flush belongs to the test because buffered bytes may fail only when they reach the disk,
    // and FileCloser drops the result of fclose.
    const bool ok = std::fwrite(source.pixels.data(), 1, source.pixels.size(), file.get()) ==
                        source.pixels.size() &&
                    std::fwrite(settings, 1, sizeof settings, file.get()) == sizeof settings &&
                    std::fflush(file.get()) == 0;
    return ok ? TrailerWrite::Written : TrailerWrite::WriteFailed;
}
