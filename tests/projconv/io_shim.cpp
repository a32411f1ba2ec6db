// Preloaded into projconv (LD_PRELOAD) by the command-line tests to bring it into a
// state a test must reach at a known moment, not by luck of timing:
//   PROJCONV_SHIM_WHEN  "write" (the first pwrite: the output has begun) or "fsync"
//                       (the first fsync: the output is complete, not yet in place)
//   PROJCONV_SHIM_DO    "stall:MARK"       create MARK, then wait for a signal forever
//                       "truncate:N:PATH"  cut PATH to N bytes, as another program might
//                       "scribble:PATH"    overwrite PATH's first byte in place
//                       "restamp:PATH"     the same, then put its times back, as
//                                          cp -p does
//                       "fail"             make that call fail with EIO, as a disk can

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_fired{false};

using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);

PwriteFn real_pwrite() {
    static PwriteFn fn = reinterpret_cast<PwriteFn>(dlsym(RTLD_NEXT, "pwrite"));
    return fn;
}

// True when the call is to fail.
bool act(const char* when) {
    const char* want = std::getenv("PROJCONV_SHIM_WHEN");
    const char* what = std::getenv("PROJCONV_SHIM_DO");
    if (!want || !what || std::strcmp(want, when) != 0 || g_fired.exchange(true)) return false;
    const std::string d = what;
    if (d == "fail") {
        errno = EIO;
        return true;
    }
    if (d.rfind("stall:", 0) == 0) {
        const int fd = open(d.c_str() + 6, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
        for (;;) pause();
    } else if (d.rfind("truncate:", 0) == 0) {
        const size_t colon = d.find(':', 9);
        if (truncate(d.c_str() + colon + 1, off_t(std::stoll(d.substr(9, colon - 9)))) != 0)
            _exit(201);
    } else if (d.rfind("scribble:", 0) == 0 || d.rfind("restamp:", 0) == 0) {
        const bool restamp = d[0] == 'r';
        const int fd = open(d.c_str() + d.find(':') + 1, O_WRONLY | O_CLOEXEC);
        struct stat st {};
        const char x = 'X';
        if (fd < 0 || fstat(fd, &st) != 0 || real_pwrite()(fd, &x, 1, 0) != 1) _exit(202);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        if (restamp && futimens(fd, times) != 0) _exit(203);
        close(fd);
    }
    return false;
}

} // namespace

extern "C" {

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
    if (act("write")) return -1;
    return real_pwrite()(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t at) {
    return pwrite(fd, buf, n, at);
}

int fsync(int fd) {
    using FsyncFn = int (*)(int);
    static FsyncFn real = reinterpret_cast<FsyncFn>(dlsym(RTLD_NEXT, "fsync"));
    if (act("fsync")) return -1;
    return real(fd);
}
}
