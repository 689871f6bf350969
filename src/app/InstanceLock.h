#pragma once
// Single-instance guard: an exclusive lock on a file named after the
// application in the user's runtime folder. The lock lives as long as the
// object and ends with the process, however it ends.

#include <string>

class CInstanceLock {
public:
    // `folder` empty: $XDG_RUNTIME_DIR, else the temporary folder.
    CInstanceLock(const std::string& name, const std::string& folder = {});
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // False when another process (or object) holds the lock already.
    bool Acquired() const { return m_fd >= 0; }
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
    int m_fd = -1;
};
