/* A preload library that writes down every call that changes files below one folder, so a
 * test can rebuild each state a loss of power during the run could leave behind.
 *
 *   POWERLOG_FILE  the trace is appended here
 *   POWERLOG_ROOT  the folder (an absolute path without symbolic links) whose files count
 *
 * A record: one byte for the call, then the fields the call has, each a 64-bit number or a
 * length-prefixed byte string:
 *   'O' fd path flags     an open (O_CREAT, O_TRUNC as the call had them)
 *   'W' fd offset bytes   a write at an offset
 *   'T' fd length         ftruncate
 *   'S' fd                fsync or fdatasync
 *   'C' fd                close
 *   'R' from to           rename
 *   'L' from to           link
 *   'U' path              unlink
 * Only calls that succeeded are written. The kernel's copy between files is refused (the
 * callers copy through read and write then), so every byte that reaches a file is seen.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "preload.h"

#define MAX_FDS 1024

static int log_fd = -1;
static char root[PATH_MAX];
static size_t root_len;
static unsigned char tracked[MAX_FDS];

__attribute__((constructor)) static void powerlog_init(void) {
    const char* file = getenv("POWERLOG_FILE");
    const char* r = getenv("POWERLOG_ROOT");
    if (file == NULL || r == NULL) return;
    snprintf(root, sizeof root, "%s", r);
    root_len = strlen(root);
    REAL(int, open, (const char*, int, ...));
    int fd = real_open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        /* far from the descriptors the program sees, so its numbers stay the same */
        log_fd = fcntl(fd, F_DUPFD_CLOEXEC, 900);
        REAL(int, close, (int));
        real_close(fd);
    }
    unsetenv("POWERLOG_FILE");
    unsetenv("POWERLOG_ROOT");
    unsetenv("LD_PRELOAD");
}

static void put(const void* p, size_t n) {
    REAL(ssize_t, write, (int, const void*, size_t));
    const char* c = p;
    while (n > 0) {
        ssize_t w = real_write(log_fd, c, n);
        if (w <= 0) return;
        c += w;
        n -= (size_t)w;
    }
}

static void put_num(uint64_t v) {
    put(&v, sizeof v);
}

static void put_bytes(const void* p, size_t n) {
    put_num(n);
    put(p, n);
}

static void put_op(char op) {
    put(&op, 1);
}

/* The absolute form of a name as the call saw it; 0 when it lies outside the root. */
static int absolute(int dirfd, const char* path, char* out) {
    char base[PATH_MAX];
    if (path[0] == '/') {
        snprintf(out, PATH_MAX, "%s", path);
    } else {
        if (dirfd == AT_FDCWD) {
            if (getcwd(base, sizeof base) == NULL) return 0;
        } else {
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            ssize_t n = readlink(link, base, sizeof base - 1);
            if (n < 0) return 0;
            base[n] = '\0';
        }
        size_t b = strlen(base), n = strlen(path);
        if (b + 1 + n >= PATH_MAX) return 0;
        memcpy(out, base, b);
        out[b] = '/';
        memcpy(out + b + 1, path, n + 1);
    }
    return log_fd >= 0 && strncmp(out, root, root_len) == 0 &&
           (out[root_len] == '/' || out[root_len] == '\0');
}

static void opened(int fd, int dirfd, const char* path, int flags) {
    char abs[PATH_MAX];
    if (fd < 0 || fd >= MAX_FDS) return;
    tracked[fd] = 0;
    if (!absolute(dirfd, path, abs)) return;
    tracked[fd] = 1;
    put_op('O');
    put_num((uint64_t)fd);
    put_bytes(abs, strlen(abs));
    put_num((uint64_t)(flags & (O_CREAT | O_TRUNC)));
}

static int is_tracked(int fd) {
    return log_fd >= 0 && fd >= 0 && fd < MAX_FDS && tracked[fd];
}

int open(const char* path, int flags, ...) {
    REAL(int, open, (const char*, int, ...));
    TAKE_MODE(flags);
    int fd = real_open(path, flags, mode);
    opened(fd, AT_FDCWD, path, flags);
    return fd;
}

int open64(const char* path, int flags, ...) {
    REAL(int, open64, (const char*, int, ...));
    TAKE_MODE(flags);
    int fd = real_open64(path, flags, mode);
    opened(fd, AT_FDCWD, path, flags);
    return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
    REAL(int, openat, (int, const char*, int, ...));
    TAKE_MODE(flags);
    int fd = real_openat(dirfd, path, flags, mode);
    opened(fd, dirfd, path, flags);
    return fd;
}

int openat64(int dirfd, const char* path, int flags, ...) {
    REAL(int, openat64, (int, const char*, int, ...));
    TAKE_MODE(flags);
    int fd = real_openat64(dirfd, path, flags, mode);
    opened(fd, dirfd, path, flags);
    return fd;
}

int creat(const char* path, mode_t mode) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

ssize_t write(int fd, const void* buf, size_t n) {
    REAL(ssize_t, write, (int, const void*, size_t));
    if (!is_tracked(fd)) return real_write(fd, buf, n);
    int append = (fcntl(fd, F_GETFL) & O_APPEND) != 0;
    off_t at = append ? lseek(fd, 0, SEEK_END) : lseek(fd, 0, SEEK_CUR);
    ssize_t w = real_write(fd, buf, n);
    if (w > 0 && at >= 0) {
        put_op('W');
        put_num((uint64_t)fd);
        put_num((uint64_t)at);
        put_bytes(buf, (size_t)w);
    }
    return w;
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    REAL(ssize_t, pwrite, (int, const void*, size_t, off_t));
    ssize_t w = real_pwrite(fd, buf, n, at);
    if (w > 0 && is_tracked(fd)) {
        put_op('W');
        put_num((uint64_t)fd);
        put_num((uint64_t)at);
        put_bytes(buf, (size_t)w);
    }
    return w;
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
    return pwrite(fd, buf, n, at);
}

ssize_t copy_file_range(int in, loff_t* in_off, int out, loff_t* out_off, size_t n,
                        unsigned flags) {
    (void)in, (void)in_off, (void)out, (void)out_off, (void)n, (void)flags;
    errno = ENOSYS;
    return -1;
}

ssize_t sendfile(int out, int in, off_t* off, size_t n) {
    (void)out, (void)in, (void)off, (void)n;
    errno = ENOSYS;
    return -1;
}

int ftruncate(int fd, off_t length) {
    REAL(int, ftruncate, (int, off_t));
    int r = real_ftruncate(fd, length);
    if (r == 0 && is_tracked(fd)) {
        put_op('T');
        put_num((uint64_t)fd);
        put_num((uint64_t)length);
    }
    return r;
}

int ftruncate64(int fd, off_t length) {
    return ftruncate(fd, length);
}

static void synced(int fd) {
    if (!is_tracked(fd)) return;
    put_op('S');
    put_num((uint64_t)fd);
}

int fsync(int fd) {
    REAL(int, fsync, (int));
    int r = real_fsync(fd);
    if (r == 0) synced(fd);
    return r;
}

int fdatasync(int fd) {
    REAL(int, fdatasync, (int));
    int r = real_fdatasync(fd);
    if (r == 0) synced(fd);
    return r;
}

int close(int fd) {
    REAL(int, close, (int));
    if (fd == log_fd) {
        errno = EBADF;
        return -1;
    }
    if (is_tracked(fd)) {
        put_op('C');
        put_num((uint64_t)fd);
        tracked[fd] = 0;
    }
    return real_close(fd);
}

static void two_names(char op, int fd1, const char* a, int fd2, const char* b) {
    char x[PATH_MAX], y[PATH_MAX];
    int in_a = absolute(fd1, a, x), in_b = absolute(fd2, b, y);
    if (!in_a && !in_b) return;
    put_op(op);
    put_bytes(x, strlen(x));
    put_bytes(y, strlen(y));
}

int rename(const char* from, const char* to) {
    REAL(int, rename, (const char*, const char*));
    int r = real_rename(from, to);
    if (r == 0) two_names('R', AT_FDCWD, from, AT_FDCWD, to);
    return r;
}

int renameat(int fd1, const char* from, int fd2, const char* to) {
    REAL(int, renameat, (int, const char*, int, const char*));
    int r = real_renameat(fd1, from, fd2, to);
    if (r == 0) two_names('R', fd1, from, fd2, to);
    return r;
}

int link(const char* from, const char* to) {
    REAL(int, link, (const char*, const char*));
    int r = real_link(from, to);
    if (r == 0) two_names('L', AT_FDCWD, from, AT_FDCWD, to);
    return r;
}

int linkat(int fd1, const char* from, int fd2, const char* to, int flags) {
    REAL(int, linkat, (int, const char*, int, const char*, int));
    int r = real_linkat(fd1, from, fd2, to, flags);
    if (r == 0) two_names('L', fd1, from, fd2, to);
    return r;
}

static void removed(int dirfd, const char* path) {
    char abs[PATH_MAX];
    if (!absolute(dirfd, path, abs)) return;
    put_op('U');
    put_bytes(abs, strlen(abs));
}

int unlink(const char* path) {
    REAL(int, unlink, (const char*));
    int r = real_unlink(path);
    if (r == 0) removed(AT_FDCWD, path);
    return r;
}

int unlinkat(int dirfd, const char* path, int flags) {
    REAL(int, unlinkat, (int, const char*, int));
    int r = real_unlinkat(dirfd, path, flags);
    if (r == 0 && !(flags & AT_REMOVEDIR)) removed(dirfd, path);
    return r;
}
