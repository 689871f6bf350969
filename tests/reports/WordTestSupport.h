#pragma once
// Helpers of the Word export tests: a small bitmap, stand-in soffice
// programs on PATH, and the processes of a process group.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace testsupport {

// A w x h 24-bit bitmap with a colour ramp.
inline void WriteBmp(const std::filesystem::path& path, int w, int h) {
    const int stride = (w * 3 + 3) / 4 * 4;
    const uint32_t size = static_cast<uint32_t>(54 + stride * h);
    std::string data(size, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            data[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
        }
    };
    data[0] = 'B';
    data[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    data[26] = 1;
    data[28] = 24;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            size_t at = 54 + static_cast<size_t>(y * stride + x * 3);
            data[at] = static_cast<char>(x * 255 / w);
            data[at + 1] = static_cast<char>(y * 255 / h);
            data[at + 2] = static_cast<char>(128);
        }
    }
    std::ofstream(path, std::ios::binary) << data;
}

// Puts an executable "soffice" shell script with the given body into dir
// and makes dir the only folder on PATH (so the body names other programs
// by their full path); restores PATH when destroyed.
class StandInOffice {
public:
    StandInOffice(const std::filesystem::path& dir, const std::string& body)
        : m_oldPath(std::getenv("PATH") ? std::getenv("PATH") : "") {
        std::filesystem::create_directories(dir);
        const auto script = dir / "soffice";
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        chmod(script.c_str(), 0755);
        setenv("PATH", dir.c_str(), 1);
    }
    ~StandInOffice() { setenv("PATH", m_oldPath.c_str(), 1); }
    StandInOffice(const StandInOffice&) = delete;
    StandInOffice& operator=(const StandInOffice&) = delete;

private:
    std::string m_oldPath;
};

// A stand-in body that writes a file starting like a Word 97 document for
// its input, as soffice --convert-to doc --outdir does.
inline const char* const kFakeDocOffice =
    "while [ $# -gt 0 ]; do\n"
    "  case \"$1\" in --outdir) out=\"$2\"; shift;; *) in=\"$1\";; esac; shift\n"
    "done\n"
    "name=${in##*/}; name=${name%.*}\n"
    "printf '\\320\\317\\021\\340\\241\\261\\032\\341fake' > \"$out/$name.doc\"\n";

// True while a process of the group is alive (a zombie counts as gone).
inline bool GroupAlive(int pgid) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // Fields after the parenthesised command: state, ppid, pgrp.
        auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int ppid = 0;
        int pgrp = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 &&
            pgrp == pgid && state != 'Z') {
            return true;
        }
    }
    return false;
}

} // namespace testsupport
