#include "app/InstanceLock.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

CInstanceLock::CInstanceLock(const std::string& name, const std::string& folder) {
    std::string dir = folder;
    if (dir.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        dir = (runtime && *runtime) ? runtime
                                    : std::filesystem::temp_directory_path().string() +
                                          "/velmora-" + std::to_string(getuid());
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
    }
    m_strPath = dir + "/" + name + ".lock";
    int fd = open(m_strPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return;
    }
    m_fd = fd;
}

CInstanceLock::~CInstanceLock() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}
