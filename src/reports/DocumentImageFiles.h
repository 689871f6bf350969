#pragma once
// The pictures of opened report documents, written to private temporary
// files ("bxm" prefix, mode 0600) so the forms can show them. A case saved
// with such a picture gets its own copy in the case's image folder, since
// the temporary files are removed when their owner goes (at exit).
// One owner, one thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CDocumentImageFiles {
public:
    CDocumentImageFiles() = default;
    ~CDocumentImageFiles();
    CDocumentImageFiles(const CDocumentImageFiles&) = delete;
    CDocumentImageFiles& operator=(const CDocumentImageFiles&) = delete;

    // A new temporary file holding the bytes, named with the extension their
    // picture format uses; empty when it could not be written.
    std::string Create(std::span<const uint8_t> bytes);
    bool Owns(const std::string& path) const;
    // The path a saved case keeps for a picture: for one of these files a
    // copy in `imagesDir`, written crash-safely under the file's name (or a
    // free "<stem>-<n>" one: nothing there is replaced), nothing when the
    // copy failed; for any other path the path unchanged.
    std::optional<std::string> KeepForCase(const std::string& path,
                                           const std::string& imagesDir) const;
    void RemoveAll();

private:
    std::vector<std::string> m_files;
};
