/*
 * Creates a uniquely named folder on construction, hands out paths inside it, and deletes the tree
 * on destruction.
 */
#pragma once
// A fresh temporary folder for one test, removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dravik-test-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) {
            m_path = made;
        }
    }
    ~TempDir() {
        // With an error code, remove_all reports failure without throwing filesystem_error out of
        // the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};
