/*
 * Checks JpegFile::SaveSonoFile, which captures a square of the screen at a window and writes it
 * as a PNG. The X11 fixture starts a private Xvfb, points DISPLAY at it, connects and maps plain
 * coloured windows. SaveSonoFile then receives a file path and a window id, and ReadPng decodes
 * its output so that single pixels can be compared. The server has to be up before DISPLAY is set,
 * and DISPLAY before the fixture connects.
 */
#include "dravik/JpegFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <zlib.h>

namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // A null value removes the variable. The old value is copied because setenv and unsetenv may
    // invalidate the pointer from getenv. The name is kept as a pointer, so it must outlive the
    // object; the callers pass literals.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name, m_old->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A private Xvfb server (local socket only, black root window) for one test.
class XvfbServer {
public:
    XvfbServer() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-br", "-screen",
                   "0", "640x480x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        // With the parent's write end closed, a server that dies early gives end of file here
        // instead of a full wait.
        close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char ch = 0;
        // Waits at most 20 seconds for each character. A failed fork or a server that writes
        // nothing leaves number empty, and Display() then stays empty for the fixture to detect.
        while (m_pid > 0 && poll(&ready, 1, 20000) == 1 && read(fds[0], &ch, 1) == 1 &&
               ch != '\n') {
            number += ch;
        }
        close(fds[0]);
        if (!number.empty()) {
            m_display = ":" + number;
        }
    }
    ~XvfbServer() {
        // The check matters after a failed fork: kill with -1 would signal every process this user
        // may signal. waitpid then reaps the server.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

bool HaveXvfb() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    // The <= lets an empty PATH be tried once and still ends the search: for "/a:/b" start takes 0
    // and 3, then 6, which is past the size of 5.
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        if (access((dirs.substr(start, end - start) + "/Xvfb").c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

struct Png {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* At(uint32_t x, uint32_t y) const { return &rgb[(y * width + x) * 3]; }
};

// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit in a
// signed int. The bytes 0, 0, 1, 4 give 260.
uint32_t BigEndian(const unsigned char* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Reads an 8-bit RGB PNG, checking every chunk's CRC; rows must be unfiltered.
std::optional<Png> ReadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) {
        return std::nullopt;
    }
    Png png;
    std::vector<unsigned char> packed;
    bool ended = false;
    // A chunk is 4 bytes of length, 4 of type, the data and 4 of CRC, so 12 bytes surround the
    // data.
    for (size_t at = 8; at + 12 <= file.size() && !ended;) {
        const uint32_t length = BigEndian(&file[at]);
        if (at + 12 + length > file.size()) {
            return std::nullopt;
        }
        const std::string type(file.begin() + long(at) + 4, file.begin() + long(at) + 8);
        const unsigned char* data = &file[at + 8];
        // The CRC covers the type and the data but not the length field.
        if (crc32(0, &file[at + 4], length + 4) != BigEndian(data + length)) {
            return std::nullopt;
        }
        if (type == "IHDR") {
            png.width = BigEndian(data);
            png.height = BigEndian(data + 4);
            if (length != 13 || data[8] != 8 || data[9] != 2) {
                return std::nullopt;
            }
        } else if (type == "IDAT") {
            // The compressed stream may be split over several IDAT chunks, so it is joined before
            // unpacking.
            packed.insert(packed.end(), data, data + length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    const size_t rowBytes = size_t{png.width} * 3 + 1;
    std::vector<unsigned char> raw(rowBytes * png.height);
    uLongf rawSize = raw.size();
    if (!ended || uncompress(raw.data(), &rawSize, packed.data(), packed.size()) != Z_OK ||
        rawSize != raw.size()) {
        return std::nullopt;
    }
    for (size_t y = 0; y < png.height; ++y) {
        // Filter 0 stores the samples as they are; other filters store differences that this
        // reader does not undo.
        if (raw[y * rowBytes] != 0) {
            return std::nullopt;
        }
        png.rgb.insert(png.rgb.end(), raw.begin() + long(y * rowBytes + 1),
                       raw.begin() + long((y + 1) * rowBytes));
    }
    return png;
}

TEST(DravikSaveSonoFileTest, WithoutADisplayNothingIsWritten) {
    TempDir dir;
    const std::string path = dir.File("sono.png");
    ScopedEnv display("DISPLAY", nullptr);
    EXPECT_EQ(JpegFile::SaveSonoFile(path.c_str(), 0x400001), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

class DravikSaveSonoFileX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveXvfb()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        m_server.emplace();
        ASSERT_FALSE(m_server->Display().empty()) << "Xvfb did not start";
        m_display.emplace("DISPLAY", m_server->Display().c_str());
        m_connection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(m_connection), 0);
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    }
    // Runs even after SetUp skipped or failed, so the connection may be null. xcb_connect returns
    // an object even on error, and that has to be released too.
    void TearDown() override {
        if (m_connection) {
            xcb_disconnect(m_connection);
        }
    }

    // A mapped window filled with one colour, placed where asked (no window
    // manager runs to move it).
    xcb_window_t ShowWindow(int16_t x, int16_t y, uint16_t width, uint16_t height, uint32_t pixel) {
        const xcb_window_t window = xcb_generate_id(m_connection);
        const uint32_t values[] = {pixel, 1};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, x, y, width,
                          height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, window);
        // Waiting for a reply makes sure the server has handled the create and map requests, since
        // SaveSonoFile works over a connection of its own. The reply is allocated with malloc.
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return window;
    }

    TempDir m_dir;
    // Members are destroyed in reverse order, so DISPLAY is restored before the server stops.
    std::optional<XvfbServer> m_server;
    std::optional<ScopedEnv> m_display;
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
};

struct CaptureCase {
    int16_t x, y;
    uint16_t width, height;
    uint32_t side;
    // Points of the square (column, row) and whether they show the window.
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, bool>> points;
};

class DravikSaveSonoFileCaptureTest : public DravikSaveSonoFileX11Test,
                                      public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(DravikSaveSonoFileCaptureTest, WritesTheSquareAtTheWindowAsPng) {
    const CaptureCase c = GetParam();
    const xcb_window_t window = ShowWindow(c.x, c.y, c.width, c.height, 0xC08040);
    const std::string path = m_dir.File("sono.png");
    ASSERT_EQ(JpegFile::SaveSonoFile(path.c_str(), window), 1);

    const std::optional<Png> png = ReadPng(path);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, c.side);
    EXPECT_EQ(png->height, c.side);
    for (const auto& [point, inside] : c.points) {
        const unsigned char* p = png->At(point.first, point.second);
        const std::vector<unsigned char> expected =
            inside ? std::vector<unsigned char>{0xC0, 0x80, 0x40}
                   : std::vector<unsigned char>{0, 0, 0};
        EXPECT_EQ(std::vector<unsigned char>(p, p + 3), expected)
            << "at " << point.first << "," << point.second;
    }
}

// Column 50 of the second square is 600 + 50 = 650 on a screen 640 wide. Its row 50 lies below the
// window's 20 rows, where the black root shows.
INSTANTIATE_TEST_SUITE_P(
    Windows, DravikSaveSonoFileCaptureTest,
    ::testing::Values(
        // The square is as wide as the window (rounded down to 4) and reaches
        // below it.
        CaptureCase{20, 30, 101, 60, 100, {{{0, 0}, true}, {{99, 59}, true}, {{10, 80}, false}}},
        // Past the screen's right edge the square is black.
        CaptureCase{600, 400, 64, 20, 64, {{{5, 5}, true}, {{50, 5}, false}, {{5, 50}, false}}}));

// An id that was generated but never used names no window. A width of 3 rounds down to 0, leaving
// no square to capture.
TEST_F(DravikSaveSonoFileX11Test, UnknownOrTooNarrowWindowWritesNothing) {
    const std::string path = m_dir.File("sono.png");
    EXPECT_EQ(JpegFile::SaveSonoFile(path.c_str(), xcb_generate_id(m_connection)), 0);
    EXPECT_EQ(JpegFile::SaveSonoFile(path.c_str(), ShowWindow(0, 0, 3, 50, 0)), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The folder named missing is not created, so the window can be captured but the file cannot be
// opened.
TEST_F(DravikSaveSonoFileX11Test, UnwritablePathFails) {
    const std::string path = m_dir.File("missing/sono.png");
    EXPECT_EQ(JpegFile::SaveSonoFile(path.c_str(), ShowWindow(0, 0, 40, 40, 0)), 0);
}

} // namespace
