#pragma once
// Picture files for the image tests that Qt cannot write itself.

#include <QByteArray>
#include <QFile>
#include <QRgb>
#include <QString>

namespace testpictures {

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A GIF filled with one colour (Qt has no GIF writer). The LZW stream sends
// a clear code before every pair of pixels, so its codes never grow past
// three bits.
inline QByteArray SolidGif(int width, int height, QRgb colour) {
    QByteArray gif("GIF89a");
    auto le16 = [&gif](int value) {
        gif.append(char(value & 0xFF));
        gif.append(char((value >> 8) & 0xFF));
    };
    le16(width);
    le16(height);
    gif.append(char(0x91)); // global colour table of 4 entries
    gif.append(char(0));
    gif.append(char(0));
    const char table[12] = {
        0, 0, 0, char(qRed(colour)), char(qGreen(colour)), char(qBlue(colour)), 0, 0, 0, 0, 0, 0};
    gif.append(table, 12);
    gif.append(char(0x2C));
    le16(0);
    le16(0);
    le16(width);
    le16(height);
    gif.append(char(0));
    gif.append(char(2)); // minimum code size

    constexpr unsigned kClear = 4, kEnd = 5, kPixel = 1;
    QByteArray data;
    unsigned bits = 0;
    int used = 0;
    auto put = [&](unsigned code) {
        bits |= code << used;
        used += 3;
        while (used >= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
            used -= 8;
        }
    };
    for (int i = 0; i < width * height; ++i) {
        if (i % 2 == 0) {
            put(kClear);
        }
        put(kPixel);
    }
    put(kEnd);
    if (used > 0) {
        data.append(char(bits & 0xFF));
    }
    for (int at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif.append(char(block.size()));
        gif.append(block);
    }
    gif.append(char(0));
    gif.append(char(0x3B));
    return gif;
}

} // namespace testpictures
