/* A preloaded library (LD_PRELOAD) that counts the calls a program makes
 * to twelve families of functions and makes one chosen call fail:
 *
 *   read    read, readv, __read_chk                         -1, EIO
 *   write   write, writev (not to standard error)           -1, ENOSPC
 *   open    open, open64, openat, openat64, their __*_2
 *           forms, fopen, fopen64, opendir                  -1/NULL, EACCES
 *   malloc  malloc, calloc, realloc, aligned_alloc,
 *           posix_memalign, memalign, valloc                 NULL/ENOMEM
 *   thread  pthread_create                                  EAGAIN
 *   intr    read, readv, write, writev (not to standard
 *           error), as one count                            -1, EINTR
 *   part    read, write (not to standard error), as one
 *           count                                           half the bytes
 *   readdir readdir, readdir64                              NULL, EIO
 *   lseek   lseek, lseek64                                  -1, ESPIPE
 *   stat    fstat, stat, lstat, fstatat, their *64 forms    -1, EIO
 *   getrandom getrandom                                     -1, ENOSYS
 *   poll    poll, __poll_chk                                -1, ENOMEM
 *
 * intr counts poll too, which is interrupted as read and write are.
 * intr and part are no errors: a program must make the call again, or go
 * on with the rest of the bytes, and end as if nothing had happened; nor is
 * a getrandom that fails, after which the program must find its secret
 * another way.
 *
 * CALLTOOLS_FAULT=FAMILY:N makes the N-th call of FAMILY fail (the first
 * is 1); the calls before and after it go through. FAMILY:N+ makes the
 * N-th and every later call fail, as when memory stays exhausted or a
 * disk stays broken. CALLTOOLS_FAULT_COUNTS names a file into which the
 * counts of every family are written when the program ends, as lines
 * "FAMILY COUNT", then "hit 0" or "hit 1" (whether the chosen call was
 * reached).
 *
 * Only calls made once main has started are counted or failed: the
 * loader's, libc's and the C++ runtime's start-up work comes before, and
 * a program cannot be expected to survive a failure in it. Writes to
 * standard error are neither counted nor failed, since they carry the
 * message that tells a fault.
 *
 * The shim takes no storage and calls nothing that does once main runs:
 * the calls are made through the kernel (syscall) or through the real
 * functions looked up before main, the counters are atomic, and the
 * counts are formatted by hand. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum family {
  kRead, kWrite, kOpen, kMalloc, kThread, kIntr, kPart, kReaddir, kLseek, kStat, kGetrandom, kPoll, kFamilies
};
static const char* const family_names[kFamilies] = {"read", "write", "open",  "malloc",    "thread", "intr",
                                                    "part", "readdir", "lseek", "stat", "getrandom", "poll"};

static int armed;                 /* main has started */
static int chosen = -1;           /* the family to fail, or -1 */
static unsigned long chosen_call; /* which of its calls fails */
static int from_then_on;          /* and every later one too */
static int hit;
static unsigned long counts[kFamilies];
static const char* counts_path;

/* glibc's own allocator, under the names it exports for such wrappers. */
extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

typedef int (*pthread_create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
typedef DIR* (*opendir_fn)(const char*);
typedef FILE* (*fopen_fn)(const char*, const char*);
typedef struct dirent* (*readdir_fn)(DIR*);
typedef struct dirent64* (*readdir64_fn)(DIR*);
typedef int (*poll_fn)(struct pollfd*, nfds_t, int);
static pthread_create_fn real_pthread_create;
static opendir_fn real_opendir;
static fopen_fn real_fopen;
static fopen_fn real_fopen64;
static readdir_fn real_readdir;
static readdir64_fn real_readdir64;
/* The stat functions, each called through the type of its wrapper. */
static void* real_fstat;
static void* real_fstat64;
static void* real_stat;
static void* real_stat64;
static void* real_lstat;
static void* real_lstat64;
static void* real_fstatat;
static void* real_fstatat64;
static poll_fn real_poll;

/* Counts a call of family f; true when this call is to fail. */
static int fails(enum family f) {
  if (!__atomic_load_n(&armed, __ATOMIC_ACQUIRE)) return 0;
  unsigned long n = __atomic_add_fetch(&counts[f], 1, __ATOMIC_RELAXED);
  if ((int)f != chosen || n < chosen_call || (n > chosen_call && !from_then_on)) return 0;
  __atomic_store_n(&hit, 1, __ATOMIC_RELAXED);
  return 1;
}

static unsigned long parse_number(const char* s) {
  unsigned long n = 0;
  while (*s >= '0' && *s <= '9') n = n * 10 + (unsigned long)(*s++ - '0');
  from_then_on = *s == '+';
  return n;
}

static void choose_fault(const char* wanted) {
  if (wanted == NULL) return;
  const char* colon = strchr(wanted, ':');
  if (colon == NULL) return;
  for (int f = 0; f < kFamilies; ++f) {
    size_t length = strlen(family_names[f]);
    if ((size_t)(colon - wanted) == length && memcmp(wanted, family_names[f], length) == 0) {
      chosen = f;
      chosen_call = parse_number(colon + 1);
    }
  }
}

/* ---- read ---- */

/* The calls that move bytes may also be interrupted or moved in part. */
static int interrupted(void) {
  if (!fails(kIntr)) return 0;
  errno = EINTR;
  return 1;
}

static size_t part_of(size_t n) { return fails(kPart) && n > 1 ? n / 2 : n; }

ssize_t read(int fd, void* into, size_t n) {
  if (fails(kRead)) {
    errno = EIO;
    return -1;
  }
  if (interrupted()) return -1;
  return syscall(SYS_read, fd, into, part_of(n));
}

ssize_t __read_chk(int fd, void* into, size_t n, size_t room) {
  (void)room;
  return read(fd, into, n);
}

ssize_t readv(int fd, const struct iovec* vector, int count) {
  if (fails(kRead)) {
    errno = EIO;
    return -1;
  }
  if (interrupted()) return -1;
  return syscall(SYS_readv, fd, vector, count);
}

/* ---- write ---- */

ssize_t write(int fd, const void* bytes, size_t n) {
  if (fd == 2) return syscall(SYS_write, fd, bytes, n);
  if (fails(kWrite)) {
    errno = ENOSPC;
    return -1;
  }
  if (interrupted()) return -1;
  return syscall(SYS_write, fd, bytes, part_of(n));
}

ssize_t writev(int fd, const struct iovec* vector, int count) {
  if (fd == 2) return syscall(SYS_writev, fd, vector, count);
  if (fails(kWrite)) {
    errno = ENOSPC;
    return -1;
  }
  if (interrupted()) return -1;
  return syscall(SYS_writev, fd, vector, count);
}

/* ---- open ---- */

static int open_at(int dirfd, const char* path, int flags, mode_t mode) {
  if (fails(kOpen)) {
    errno = EACCES;
    return -1;
  }
  return (int)syscall(SYS_openat, dirfd, path, flags, mode);
}

/* The mode is there only when the flags create a file. */
#define MODE_ARGUMENT(flags, last)                             \
  mode_t mode = 0;                                             \
  if ((flags) & (O_CREAT | __O_TMPFILE)) {                     \
    va_list rest;                                              \
    va_start(rest, last);                                      \
    mode = (mode_t)va_arg(rest, int);                          \
    va_end(rest);                                              \
  }

int open(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, flags)
  return open_at(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, flags)
  return open_at(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, flags)
  return open_at(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, flags)
  return open_at(dirfd, path, flags, mode);
}

int __open_2(const char* path, int flags) { return open_at(AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return open_at(AT_FDCWD, path, flags, 0); }
int __openat_2(int dirfd, const char* path, int flags) { return open_at(dirfd, path, flags, 0); }
int __openat64_2(int dirfd, const char* path, int flags) { return open_at(dirfd, path, flags, 0); }

DIR* opendir(const char* path) {
  if (fails(kOpen)) {
    errno = EACCES;
    return NULL;
  }
  return real_opendir(path);
}

FILE* fopen(const char* path, const char* how) {
  if (fails(kOpen)) {
    errno = EACCES;
    return NULL;
  }
  return real_fopen(path, how);
}

FILE* fopen64(const char* path, const char* how) {
  if (fails(kOpen)) {
    errno = EACCES;
    return NULL;
  }
  return real_fopen64(path, how);
}

/* ---- malloc ---- */

void* malloc(size_t n) {
  if (fails(kMalloc)) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(n);
}

void* calloc(size_t count, size_t size) {
  if (fails(kMalloc)) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* old, size_t n) {
  if (fails(kMalloc)) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_realloc(old, n);
}

void* memalign(size_t alignment, size_t n) {
  if (fails(kMalloc)) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_memalign(alignment, n);
}

void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }

void* valloc(size_t n) { return memalign((size_t)sysconf(_SC_PAGESIZE), n); }

int posix_memalign(void** result, size_t alignment, size_t n) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  if (fails(kMalloc)) return ENOMEM;
  void* p = __libc_memalign(alignment, n);
  if (p == NULL) return ENOMEM;
  *result = p;
  return 0;
}

/* ---- thread ---- */

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  if (fails(kThread)) return EAGAIN;
  return real_pthread_create(thread, attributes, start, argument);
}

/* ---- readdir ---- */

struct dirent* readdir(DIR* directory) {
  if (fails(kReaddir)) {
    errno = EIO;
    return NULL;
  }
  return real_readdir(directory);
}

struct dirent64* readdir64(DIR* directory) {
  if (fails(kReaddir)) {
    errno = EIO;
    return NULL;
  }
  return real_readdir64(directory);
}

/* ---- lseek ---- */

off_t lseek(int fd, off_t offset, int whence) {
  if (fails(kLseek)) {
    errno = ESPIPE;
    return -1;
  }
  return (off_t)syscall(SYS_lseek, fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) {
  if (fails(kLseek)) {
    errno = ESPIPE;
    return -1;
  }
  return (off64_t)syscall(SYS_lseek, fd, offset, whence);
}

/* ---- stat ---- */

/* Each wrapper fails as its family says, or calls the real function. */
#define STAT_WRAPPER(name, parameters, arguments)            \
  int name parameters {                                      \
    if (fails(kStat)) {                                      \
      errno = EIO;                                           \
      return -1;                                             \
    }                                                        \
    return ((int (*)parameters)real_##name)arguments;        \
  }

STAT_WRAPPER(fstat, (int fd, struct stat* status), (fd, status))
STAT_WRAPPER(fstat64, (int fd, struct stat64* status), (fd, status))
STAT_WRAPPER(stat, (const char* path, struct stat* status), (path, status))
STAT_WRAPPER(stat64, (const char* path, struct stat64* status), (path, status))
STAT_WRAPPER(lstat, (const char* path, struct stat* status), (path, status))
STAT_WRAPPER(lstat64, (const char* path, struct stat64* status), (path, status))
STAT_WRAPPER(fstatat, (int dirfd, const char* path, struct stat* status, int flags),
             (dirfd, path, status, flags))
STAT_WRAPPER(fstatat64, (int dirfd, const char* path, struct stat64* status, int flags),
             (dirfd, path, status, flags))

/* ---- getrandom ---- */

ssize_t getrandom(void* into, size_t n, unsigned flags) {
  if (fails(kGetrandom)) {
    errno = ENOSYS;
    return -1;
  }
  return (ssize_t)syscall(SYS_getrandom, into, n, flags);
}

/* ---- poll ---- */

int poll(struct pollfd* entries, nfds_t count, int timeout) {
  if (fails(kPoll)) {
    errno = ENOMEM;
    return -1;
  }
  if (interrupted()) return -1;
  return real_poll(entries, count, timeout);
}

int __poll_chk(struct pollfd* entries, nfds_t count, int timeout, size_t room) {
  (void)room;
  return poll(entries, count, timeout);
}

/* ---- the start of main and the end of the run ---- */

static void write_decimal(int fd, unsigned long n) {
  char digits[24];
  size_t at = sizeof digits;
  do {
    digits[--at] = (char)('0' + n % 10);
    n /= 10;
  } while (n != 0);
  syscall(SYS_write, fd, digits + at, sizeof digits - at);
}

static void write_text(int fd, const char* text) { syscall(SYS_write, fd, text, strlen(text)); }

__attribute__((destructor)) static void write_counts(void) {
  if (counts_path == NULL) return;
  int fd = (int)syscall(SYS_openat, AT_FDCWD, counts_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  for (int f = 0; f < kFamilies; ++f) {
    write_text(fd, family_names[f]);
    write_text(fd, " ");
    write_decimal(fd, __atomic_load_n(&counts[f], __ATOMIC_RELAXED));
    write_text(fd, "\n");
  }
  write_text(fd, __atomic_load_n(&hit, __ATOMIC_RELAXED) ? "hit 1\n" : "hit 0\n");
  syscall(SYS_close, fd);
}

typedef int (*main_fn)(int, char**, char**);
typedef int (*start_main_fn)(main_fn, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);
static main_fn real_main;

static int counted_main(int argc, char** argv, char** environment) {
  __atomic_store_n(&armed, 1, __ATOMIC_RELEASE);
  return real_main(argc, argv, environment);
}

/* Every program's _start calls this with its main: the real functions are
 * looked up here, before anything is counted, and main is wrapped so that
 * counting starts with it. */
int __libc_start_main(main_fn main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end) {
  start_main_fn real_start = (start_main_fn)dlsym(RTLD_NEXT, "__libc_start_main");
  real_pthread_create = (pthread_create_fn)dlsym(RTLD_NEXT, "pthread_create");
  real_opendir = (opendir_fn)dlsym(RTLD_NEXT, "opendir");
  real_fopen = (fopen_fn)dlsym(RTLD_NEXT, "fopen");
  real_fopen64 = (fopen_fn)dlsym(RTLD_NEXT, "fopen64");
  real_readdir = (readdir_fn)dlsym(RTLD_NEXT, "readdir");
  real_readdir64 = (readdir64_fn)dlsym(RTLD_NEXT, "readdir64");
  real_fstat = dlsym(RTLD_NEXT, "fstat");
  real_fstat64 = dlsym(RTLD_NEXT, "fstat64");
  real_stat = dlsym(RTLD_NEXT, "stat");
  real_stat64 = dlsym(RTLD_NEXT, "stat64");
  real_lstat = dlsym(RTLD_NEXT, "lstat");
  real_lstat64 = dlsym(RTLD_NEXT, "lstat64");
  real_fstatat = dlsym(RTLD_NEXT, "fstatat");
  real_fstatat64 = dlsym(RTLD_NEXT, "fstatat64");
  real_poll = (poll_fn)dlsym(RTLD_NEXT, "poll");
  choose_fault(getenv("CALLTOOLS_FAULT"));
  counts_path = getenv("CALLTOOLS_FAULT_COUNTS");
  real_main = main;
  return real_start(counted_main, argc, argv, init, fini, rtld_fini, stack_end);
}
