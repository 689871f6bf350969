#pragma once
// An uncompressed Windows bitmap read into one memory block, for code that
// needs the raw pixel rows (the DICOM conversion). Any thread; one object per
// file. Failures are written to standard error and returned as 1 (LoadFile);
// whatever the file's headers claim, nothing is read or written outside the
// bytes the file actually holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct BitmapFileHeader {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
struct BitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BitmapFileHeader) == 14);
static_assert(sizeof(BitmapInfoHeader) == 40);

// "BM" read as a little-endian 16-bit value.
constexpr uint16_t kBitmapSignature = 19778;

class CDib {
public:
    CDib() = default;
    virtual ~CDib() = default;
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // 0 on success, 1 on failure (null path, unreadable file, no "BM"
    // signature, or headers that do not fit the bytes the file holds). A
    // failed load leaves the object as a new one: nothing of an earlier
    // load stays.
    int LoadFile(const char* path);
    // Turns the pixel rows upside down in place. Does nothing (and says so on
    // standard error) when the rows the header announces are not all there.
    void VectRev();

    int32_t GetWidth() const;
    int32_t GetHeight() const;
    // Start of the pixel rows; null before a successful LoadFile.
    uint8_t* GetBits() const { return m_pBits; }
    // Bytes from GetBits() to the end of what was read from the file.
    size_t GetBitsSize() const;
    uint32_t GetNumColors() const;
    // Bytes per stored row: bit count x width / 8 rounded up to whole bytes,
    // then to a multiple of 4. 0 for a negative width or before LoadFile.
    uint32_t GetRowBytes();
    // Bytes the |height| rows of GetRowBytes() take; 64-bit so that no header
    // can make it wrap.
    uint64_t GetImageBytes();

    bool IsValid() const { return m_bValid != 0; }
    const BitmapFileHeader& FileHeader() const { return m_fileHeader; }
    const BitmapInfoHeader* InfoHeader() const { return m_pBitmapInfoHeader; }
    // Null when the bitmap has no colour table.
    const uint8_t* ColorTable() const { return m_pColorTable; }

private:
    void Reset();

    std::string m_strFileName;
    uint8_t* m_pColorTable = nullptr;
    uint8_t* m_pBits = nullptr;
    int32_t m_bValid = 0;
    BitmapFileHeader m_fileHeader{};
    BitmapInfoHeader* m_pBitmapInfoHeader = nullptr;
    uint8_t* m_pInfo = nullptr;
    // Everything after the file header, as far as the file holds it.
    std::vector<uint8_t> m_block;
    uint32_t m_nBlockSize = 0;
    uint32_t m_nBitCount = 0;
    uint32_t m_nRowBytes = 0;
};
