/*
 * Loads a Windows bitmap into one memory block, describes its layout and can reverse its rows.
 * LoadFile reads the file header separately and the rest into m_block; the pointers to the
 * information header, colour table and pixels all lead into that block, so they hold only while it
 * is neither resized nor replaced. The size queries give zero when nothing is loaded, and VectRev
 * uses them to check the extent of the pixels before touching them.
 */
#include "imagetools/Dib.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <new>

namespace {

// Closes the file on every path out of LoadFile.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Bytes left in `file` after the current position, or -1.
long long BytesLeft(std::FILE* file) {
    // Measures by seeking to the end and back, because LoadFile goes on reading from the old
    // position.
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    long end = std::ftell(file);
    if (end < 0 || std::fseek(file, here, SEEK_SET) != 0) {
        return -1;
    }
    return end - here;
}

} // namespace

void CDib::Reset() {
    m_strFileName.clear();
    m_pColorTable = nullptr;
    m_pBits = nullptr;
    m_bValid = 0;
    m_fileHeader = {};
    m_pBitmapInfoHeader = nullptr;
    m_pInfo = nullptr;
    m_block.clear();
    m_nBlockSize = 0;
    m_nBitCount = 0;
    m_nRowBytes = 0;
}

int CDib::LoadFile(const char* path) {
    // The pointers of an earlier load point into the block this load
    // replaces: a failure must not leave them behind.
    Reset();
    if (path == nullptr) {
        std::cerr << "CDib::LoadFile:  Input Error!" << std::endl;
        return 1;
    }
    m_strFileName = path;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file || std::fread(&m_fileHeader, sizeof m_fileHeader, 1, file.get()) != 1) {
        std::cerr << "CDib::LoadFile:  Error reading file " << path << std::endl;
        return 1;
    }
    if (m_fileHeader.bfType != kBitmapSignature) {
        m_bValid = 0;
        std::perror("CDib::LoadFile:  This isn't a bitmap file!\n ");
        return 1;
    }

    // The header's file size decides how much is read, but never more than
    // the file holds: a header may claim anything.
    uint32_t claimed = m_fileHeader.bfSize >= sizeof m_fileHeader
                           ? m_fileHeader.bfSize - static_cast<uint32_t>(sizeof m_fileHeader)
                           : 0;
    long long left = BytesLeft(file.get());
    if (left < 0) {
        std::cerr << "CDib::LoadFile:  Error reading file " << path << std::endl;
        return 1;
    }
    // The smaller figure wins: a claim of 986 bytes with 800 left reads 800.
    m_nBlockSize = static_cast<uint32_t>(std::min<long long>(claimed, left));
    try {
        m_block.assign(m_nBlockSize, 0);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        std::perror("CDib::LoadFile:  alloc memery error\n");
        return 1;
    }
    // An empty block is not read, since fread returns 0 for a size of 0 and that would look like a
    // read error; the header check below rejects it instead.
    if (m_nBlockSize > 0 && std::fread(m_block.data(), m_nBlockSize, 1, file.get()) != 1) {
        std::cerr << "CDib::LoadFile:  Error reading file " << path << std::endl;
        return 1;
    }
    file.reset();

    // The information header begins with its own size. A block too short to hold that field leaves
    // 0 here, which the next check refuses.
    uint32_t headerSize = 0;
    if (m_nBlockSize >= sizeof headerSize) {
        std::memcpy(&headerSize, m_block.data(), sizeof headerSize);
    }
    // The lower bound makes every field of BitmapInfoHeader readable, the upper one keeps the
    // colour table pointer within the block.
    if (headerSize < sizeof(BitmapInfoHeader) || headerSize > m_nBlockSize) {
        std::cerr << "CDib::LoadFile:  Bad bitmap information header in " << path << std::endl;
        return 1;
    }
    m_pBitmapInfoHeader = reinterpret_cast<BitmapInfoHeader*>(m_block.data());
    m_pInfo = m_block.data();
    m_pColorTable = m_block.data() + headerSize;

    // GetNumColors reads through m_pBitmapInfoHeader, so that pointer has to be set first. The
    // derived count is then stored in the header, and later calls find it there.
    uint32_t colors = GetNumColors();
    if (m_pBitmapInfoHeader->biClrUsed == 0) {
        m_pBitmapInfoHeader->biClrUsed = colors;
    }
    // Each table entry takes 4 bytes: a 40-byte header with 256 colours puts the pixels at 1064.
    // The sum is done in 64 bits because a colour count taken from the file could wrap a 32-bit
    // product.
    uint64_t bitsOffset = uint64_t{headerSize} + 4 * uint64_t{colors};
    if (bitsOffset > m_nBlockSize) {
        std::cerr << "CDib::LoadFile:  Colour table runs past the end of " << path << std::endl;
        Reset();
        return 1;
    }
    m_pBits = m_block.data() + bitsOffset;
    if (m_pBits == m_pColorTable) {
        m_pColorTable = nullptr;
    }
    m_bValid = 1;
    return 0;
}

void CDib::VectRev() {
    if (m_pBitmapInfoHeader == nullptr) {
        std::cerr << "CDib::VectRev:  m_pBitmapInfoHeader is NULL" << std::endl;
        return;
    }
    // A negative height marks a top-down bitmap, which is left as it is.
    int32_t rows = GetHeight();
    if (rows <= 0) {
        return;
    }
    size_t rowBytes = GetRowBytes();
    uint64_t total = GetImageBytes();
    if (rowBytes == 0) {
        return;
    }
    // This also covers a null m_pBits: GetBitsSize is then 0 while total is positive here.
    if (total > GetBitsSize()) {
        std::cerr << "CDib::VectRev:  pixel rows run past the end of " << m_strFileName
                  << std::endl;
        return;
    }
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        std::cerr << "CDib::VectRev:  alloc memery error!" << std::endl;
        return;
    }
    // Row r lands at rows - 1 - r, so of three rows the first becomes the last and the middle one
    // stays. The block is overwritten only once the copy is complete.
    for (size_t r = 0; r < static_cast<size_t>(rows); ++r) {
        std::memcpy(buffer.data() + (static_cast<size_t>(rows) - 1 - r) * rowBytes,
                    m_pBits + r * rowBytes, rowBytes);
    }
    std::memcpy(m_pBits, buffer.data(), buffer.size());
}

int32_t CDib::GetWidth() const {
    return m_pBitmapInfoHeader != nullptr ? m_pBitmapInfoHeader->biWidth : 0;
}

int32_t CDib::GetHeight() const {
    return m_pBitmapInfoHeader != nullptr ? m_pBitmapInfoHeader->biHeight : 0;
}

size_t CDib::GetBitsSize() const {
    if (m_pBits == nullptr) {
        return 0;
    }
    // Counts up to the end of the block, so bytes that follow the last pixel row are included.
    return m_block.size() - static_cast<size_t>(m_pBits - m_block.data());
}

// A count given in the header takes precedence over the bit depth. Without one, depths up to 8
// other than 1 and 4 count as 256 colours and deeper ones as none.
uint32_t CDib::GetNumColors() const {
    if (m_pBitmapInfoHeader == nullptr) {
        return 0;
    }
    if (m_pBitmapInfoHeader->biClrUsed != 0) {
        return m_pBitmapInfoHeader->biClrUsed;
    }
    switch (m_pBitmapInfoHeader->biBitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    default:
        return m_pBitmapInfoHeader->biBitCount <= 8 ? 256 : 0;
    }
}

// Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, giving (120 + 31) / 32 * 4 = 16. A
// size too large for 32 bits becomes 0, on which VectRev does nothing. The call also refreshes
// m_nBitCount and m_nRowBytes, except when it returns early.
uint32_t CDib::GetRowBytes() {
    if (m_pBitmapInfoHeader == nullptr || m_pBitmapInfoHeader->biWidth < 0) {
        return 0;
    }
    m_nBitCount = m_pBitmapInfoHeader->biBitCount;
    uint64_t bits = uint64_t{m_nBitCount} * static_cast<uint64_t>(m_pBitmapInfoHeader->biWidth);
    uint64_t bytes = (bits + 31) / 32 * 4;
    m_nRowBytes = bytes <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(bytes) : 0;
    return m_nRowBytes;
}

uint64_t CDib::GetImageBytes() {
    // Widened to 64 bits so that negating the smallest 32-bit height cannot overflow.
    int64_t rows = GetHeight();
    return uint64_t{GetRowBytes()} * static_cast<uint64_t>(rows < 0 ? -rows : rows);
}
