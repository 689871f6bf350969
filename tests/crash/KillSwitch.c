#define _GNU_SOURCE
#include "KillSwitch.h"

#include <dlfcn.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

static atomic_long g_killAt;
static atomic_long g_count;
static atomic_int g_armed;

void KillSwitchArm(long killAt) {
    atomic_store(&g_count, 0);
    atomic_store(&g_killAt, killAt);
    atomic_store(&g_armed, 1);
}

long KillSwitchDisarm(void) {
    atomic_store(&g_armed, 0);
    return atomic_load(&g_count);
}

static void Step(void) {
    if (!atomic_load(&g_armed)) {
        return;
    }
    long n = atomic_fetch_add(&g_count, 1) + 1;
    if (n == atomic_load(&g_killAt)) {
        syscall(SYS_kill, getpid(), SIGKILL);
    }
}

// The C library's own definition of `name` (the next one after ours).
#define NEXT(name)                                                                                 \
    __extension__({                                                                                \
        __typeof__(&name) next_;                                                                   \
        void* found_ = dlsym(RTLD_NEXT, #name);                                                    \
        memcpy(&next_, &found_, sizeof next_);                                                     \
        next_;                                                                                     \
    })

ssize_t write(int fd, const void* buf, size_t n) {
    Step();
    return NEXT(write)(fd, buf, n);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
    Step();
    return NEXT(pwrite)(fd, buf, n, off);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t off) {
    Step();
    return NEXT(pwrite64)(fd, buf, n, off);
}
int fsync(int fd) {
    Step();
    return NEXT(fsync)(fd);
}
int fdatasync(int fd) {
    Step();
    return NEXT(fdatasync)(fd);
}
int ftruncate(int fd, off_t length) {
    Step();
    return NEXT(ftruncate)(fd, length);
}
int ftruncate64(int fd, off64_t length) {
    Step();
    return NEXT(ftruncate64)(fd, length);
}
int rename(const char* from, const char* to) {
    Step();
    return NEXT(rename)(from, to);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
    Step();
    return NEXT(renameat)(fromDir, from, toDir, to);
}
int unlink(const char* path) {
    Step();
    return NEXT(unlink)(path);
}
int unlinkat(int dir, const char* path, int flags) {
    Step();
    return NEXT(unlinkat)(dir, path, flags);
}
int rmdir(const char* path) {
    Step();
    return NEXT(rmdir)(path);
}
int remove(const char* path) {
    Step();
    return NEXT(remove)(path);
}
int mkdir(const char* path, mode_t mode) {
    Step();
    return NEXT(mkdir)(path, mode);
}
ssize_t copy_file_range(int in, off64_t* inOff, int out, off64_t* outOff, size_t n,
                        unsigned int flags) {
    Step();
    return NEXT(copy_file_range)(in, inOff, out, outOff, n, flags);
}
ssize_t sendfile(int out, int in, off_t* offset, size_t n) {
    Step();
    return NEXT(sendfile)(out, in, offset, n);
}
ssize_t sendfile64(int out, int in, off64_t* offset, size_t n) {
    Step();
    return NEXT(sendfile64)(out, in, offset, n);
}
