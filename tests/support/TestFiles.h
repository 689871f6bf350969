#pragma once
// Small file helpers shared by the tests that build and compare folders, a
// local time for dated names, and a temporary folder in memory for tests that
// write a lot.

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace testsupport {

// Writes `content` to `file`, making its folders.
inline void WriteFile(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

// The whole content of `file`; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every file below a folder with its content, by relative path; folders as
// "<dir>". Empty when the folder cannot be read.
inline std::map<std::string, std::string> FileTree(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        files[fs::relative(it->path(), root).string()] =
            it->is_directory() ? "<dir>" : ReadFile(it->path());
    }
    return files;
}

// Noon of a day in local time, for names that carry the local date.
inline std::time_t LocalNoon(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Declared before a TempAppDir: the temporary folders go to memory where there
// is some. What these tests check is what survives a killed process, which the
// page cache keeps either way, and a disk's flushes would only slow them down.
struct MemoryTempDir {
    MemoryTempDir() {
        if (access("/dev/shm", W_OK) == 0) {
            setenv("TMPDIR", "/dev/shm", 1);
        }
    }
};

} // namespace testsupport
