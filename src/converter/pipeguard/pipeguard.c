/* Loaded into LibreOffice in its sandbox (LD_PRELOAD): opening a named pipe fails at once
 * instead of waiting for the other end. A document may name any file of the folders the
 * sandbox shows (a picture field, a linked object), and opening a pipe for reading waits
 * for a writer, for writing waits for a reader: LibreOffice would hang until the
 * conversion's time limit. Every open goes through here and is made without waiting; what
 * turns out to be a pipe is closed again and reported as ENXIO ("no such device"), as
 * nobody at its other end; anything else is handed back as the caller asked for it. */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

typedef int (*openat_fn)(int, const char*, int, ...);
typedef FILE* (*fopen_fn)(const char*, const char*);
typedef FILE* (*freopen_fn)(const char*, const char*, FILE*);

static openat_fn real_openat;
static fopen_fn real_fopen;
static fopen_fn real_fopen64;
static freopen_fn real_freopen;
static freopen_fn real_freopen64;

__attribute__((constructor)) static void resolve(void)
{
    real_openat = (openat_fn)dlsym(RTLD_NEXT, "openat");
    real_fopen = (fopen_fn)dlsym(RTLD_NEXT, "fopen");
    real_fopen64 = (fopen_fn)dlsym(RTLD_NEXT, "fopen64");
    real_freopen = (freopen_fn)dlsym(RTLD_NEXT, "freopen");
    real_freopen64 = (freopen_fn)dlsym(RTLD_NEXT, "freopen64");
}

static int guarded_open(int dir, const char* path, int flags, mode_t mode)
{
    if (!real_openat)
        resolve();
    if (!real_openat)
    {
        errno = ENOSYS;
        return -1;
    }
    /* What cannot wait is opened as asked. */
    if (flags & (O_PATH | O_NONBLOCK))
        return real_openat(dir, path, flags, mode);
    const int fd = real_openat(dir, path, flags | O_NONBLOCK, mode);
    if (fd < 0)
        return fd;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
    {
        close(fd);
        errno = ENXIO;
        return -1;
    }
    const int status = fcntl(fd, F_GETFL);
    if (status >= 0)
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

static mode_t mode_of(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return guarded_open(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return guarded_open(AT_FDCWD, path, flags | O_LARGEFILE, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return guarded_open(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    return guarded_open(dir, path, flags | O_LARGEFILE, mode);
}

/* The checked forms that _FORTIFY_SOURCE compiles calls into. */
int __open_2(const char* path, int flags)
{
    return guarded_open(AT_FDCWD, path, flags, 0);
}

int __open64_2(const char* path, int flags)
{
    return guarded_open(AT_FDCWD, path, flags | O_LARGEFILE, 0);
}

int __openat_2(int dir, const char* path, int flags)
{
    return guarded_open(dir, path, flags, 0);
}

int __openat64_2(int dir, const char* path, int flags)
{
    return guarded_open(dir, path, flags | O_LARGEFILE, 0);
}

int creat(const char* path, mode_t mode)
{
    return guarded_open(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode)
{
    return guarded_open(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC | O_LARGEFILE, mode);
}

/* The C library's streams open their files inside the library, past the calls above: a
 * pipe is looked at first. */
static int names_pipe(const char* path)
{
    struct stat st;
    if (path && stat(path, &st) == 0 && S_ISFIFO(st.st_mode))
    {
        errno = ENXIO;
        return 1;
    }
    return 0;
}

FILE* fopen(const char* path, const char* mode)
{
    if (!real_fopen)
        resolve();
    return names_pipe(path) || !real_fopen ? NULL : real_fopen(path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    if (!real_fopen64)
        resolve();
    return names_pipe(path) || !real_fopen64 ? NULL : real_fopen64(path, mode);
}

FILE* freopen(const char* path, const char* mode, FILE* stream)
{
    if (!real_freopen)
        resolve();
    return names_pipe(path) || !real_freopen ? NULL : real_freopen(path, mode, stream);
}

FILE* freopen64(const char* path, const char* mode, FILE* stream)
{
    if (!real_freopen64)
        resolve();
    return names_pipe(path) || !real_freopen64 ? NULL : real_freopen64(path, mode, stream);
}
