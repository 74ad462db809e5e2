/* A preload library that makes chosen calls fail or crash the process, for the tests that
 * prove a product file is never left half-written.
 *
 *   FAULT_CALLS  comma-separated call names to count: open read write fsync rename link
 *                unlink ftruncate close (default: all of them)
 *   FAULT_AT     the number (1-based) of the counted call that fails; 0 or unset: none
 *   FAULT_ERRNO  ENOSPC, EIO or EACCES (default EIO)
 *   FAULT_CRASH  when 1, the chosen call ends the process at once (SIGKILL) instead
 *   FAULT_COUNT_FILE  at exit, the number of counted calls is written to this file
 *
 * Calls on standard input, output and error are not counted. The variables are removed
 * from the environment at start, so programs started by the process run without faults.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include "preload.h"

enum { C_OPEN, C_READ, C_WRITE, C_FSYNC, C_RENAME, C_LINK, C_UNLINK, C_FTRUNCATE, C_CLOSE, C_N };
static const char* const names[C_N] = {"open", "read",   "write",     "fsync", "rename",
                                       "link", "unlink", "ftruncate", "close"};
static int counted[C_N];
static long fault_at;
static long calls;
static int fault_errno = EIO;
static int crash;
static char count_file[4096];
static int active;

__attribute__((constructor)) static void fault_init(void) {
    const char* which = getenv("FAULT_CALLS");
    for (int i = 0; i < C_N; ++i) {
        if (which == NULL || *which == '\0') {
            counted[i] = 1;
            continue;
        }
        const char* p = which;
        size_t len = strlen(names[i]);
        while ((p = strstr(p, names[i])) != NULL) {
            int start_ok = p == which || p[-1] == ',';
            int end_ok = p[len] == '\0' || p[len] == ',';
            if (start_ok && end_ok) {
                counted[i] = 1;
                break;
            }
            p += len;
        }
    }
    const char* at = getenv("FAULT_AT");
    fault_at = at ? atol(at) : 0;
    const char* e = getenv("FAULT_ERRNO");
    if (e && strcmp(e, "ENOSPC") == 0) fault_errno = ENOSPC;
    if (e && strcmp(e, "EACCES") == 0) fault_errno = EACCES;
    const char* c = getenv("FAULT_CRASH");
    crash = c && strcmp(c, "1") == 0;
    const char* f = getenv("FAULT_COUNT_FILE");
    if (f) snprintf(count_file, sizeof count_file, "%s", f);
    unsetenv("FAULT_CALLS");
    unsetenv("FAULT_AT");
    unsetenv("FAULT_ERRNO");
    unsetenv("FAULT_CRASH");
    unsetenv("FAULT_COUNT_FILE");
    unsetenv("LD_PRELOAD");
    active = 1;
}

__attribute__((destructor)) static void fault_fini(void) {
    active = 0;
    if (count_file[0] == '\0') return;
    int (*real_open)(const char*, int, ...) = dlsym(RTLD_NEXT, "open");
    ssize_t (*real_write)(int, const void*, size_t) = dlsym(RTLD_NEXT, "write");
    int (*real_close)(int) = dlsym(RTLD_NEXT, "close");
    int fd = real_open(count_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    char buf[32];
    int n = snprintf(buf, sizeof buf, "%ld\n", calls);
    if (real_write(fd, buf, (size_t)n) != n) {
        /* nothing more to do: the test sees a missing count */
    }
    real_close(fd);
}

/* Returns nonzero when this call must fail (errno set). */
static int hit(int kind, int fd) {
    if (!active || !counted[kind] || (fd >= 0 && fd <= 2)) return 0;
    ++calls;
    if (fault_at == 0 || calls != fault_at) return 0;
    if (crash) {
        kill(getpid(), SIGKILL);
        _exit(137);
    }
    errno = fault_errno;
    return 1;
}

int open(const char* path, int flags, ...) {
    REAL(int, open, (const char*, int, ...));
    TAKE_MODE(flags);
    if (hit(C_OPEN, -1)) return -1;
    return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    REAL(int, open64, (const char*, int, ...));
    TAKE_MODE(flags);
    if (hit(C_OPEN, -1)) return -1;
    return real_open64(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    REAL(int, openat, (int, const char*, int, ...));
    TAKE_MODE(flags);
    if (hit(C_OPEN, -1)) return -1;
    return real_openat(dirfd, path, flags, mode);
}

ssize_t read(int fd, void* buf, size_t n) {
    REAL(ssize_t, read, (int, void*, size_t));
    if (hit(C_READ, fd)) return -1;
    return real_read(fd, buf, n);
}

ssize_t pread(int fd, void* buf, size_t n, off_t off) {
    REAL(ssize_t, pread, (int, void*, size_t, off_t));
    if (hit(C_READ, fd)) return -1;
    return real_pread(fd, buf, n, off);
}

ssize_t pread64(int fd, void* buf, size_t n, off_t off) {
    REAL(ssize_t, pread64, (int, void*, size_t, off_t));
    if (hit(C_READ, fd)) return -1;
    return real_pread64(fd, buf, n, off);
}

ssize_t write(int fd, const void* buf, size_t n) {
    REAL(ssize_t, write, (int, const void*, size_t));
    if (hit(C_WRITE, fd)) return -1;
    return real_write(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t off) {
    REAL(ssize_t, pwrite, (int, const void*, size_t, off_t));
    if (hit(C_WRITE, fd)) return -1;
    return real_pwrite(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t off) {
    REAL(ssize_t, pwrite64, (int, const void*, size_t, off_t));
    if (hit(C_WRITE, fd)) return -1;
    return real_pwrite64(fd, buf, n, off);
}

/* an in-kernel copy writes; it fails like a write */
ssize_t copy_file_range(int in, off_t* in_off, int out, off_t* out_off, size_t n,
                        unsigned int flags) {
    REAL(ssize_t, copy_file_range, (int, off_t*, int, off_t*, size_t, unsigned int));
    if (hit(C_WRITE, out)) return -1;
    return real_copy_file_range(in, in_off, out, out_off, n, flags);
}

int fsync(int fd) {
    REAL(int, fsync, (int));
    if (hit(C_FSYNC, fd)) return -1;
    return real_fsync(fd);
}

int fdatasync(int fd) {
    REAL(int, fdatasync, (int));
    if (hit(C_FSYNC, fd)) return -1;
    return real_fdatasync(fd);
}

int rename(const char* a, const char* b) {
    REAL(int, rename, (const char*, const char*));
    if (hit(C_RENAME, -1)) return -1;
    return real_rename(a, b);
}

int renameat(int da, const char* a, int db, const char* b) {
    REAL(int, renameat, (int, const char*, int, const char*));
    if (hit(C_RENAME, -1)) return -1;
    return real_renameat(da, a, db, b);
}

int link(const char* a, const char* b) {
    REAL(int, link, (const char*, const char*));
    if (hit(C_LINK, -1)) return -1;
    return real_link(a, b);
}

int linkat(int da, const char* a, int db, const char* b, int flags) {
    REAL(int, linkat, (int, const char*, int, const char*, int));
    if (hit(C_LINK, -1)) return -1;
    return real_linkat(da, a, db, b, flags);
}

int unlink(const char* p) {
    REAL(int, unlink, (const char*));
    if (hit(C_UNLINK, -1)) return -1;
    return real_unlink(p);
}

int unlinkat(int d, const char* p, int flags) {
    REAL(int, unlinkat, (int, const char*, int));
    if (hit(C_UNLINK, -1)) return -1;
    return real_unlinkat(d, p, flags);
}

int ftruncate(int fd, off_t len) {
    REAL(int, ftruncate, (int, off_t));
    if (hit(C_FTRUNCATE, fd)) return -1;
    return real_ftruncate(fd, len);
}

int ftruncate64(int fd, off_t len) {
    REAL(int, ftruncate64, (int, off_t));
    if (hit(C_FTRUNCATE, fd)) return -1;
    return real_ftruncate64(fd, len);
}

int close(int fd) {
    REAL(int, close, (int));
    if (hit(C_CLOSE, fd)) {
        real_close(fd); /* the descriptor is gone either way, as after a real failed close */
        errno = fault_errno;
        return -1;
    }
    return real_close(fd);
}
