#include "cli_output.h"

#include "cli_signals.h"
#include "driver.h"
#include "output.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <type_traits>
#include <unistd.h>

namespace {

// What the name given with -o turned out to be.
struct Destination {
    bool direct = false; // written in place: a device, a pipe, standard output
    std::string path;    // the file to replace; for direct output the name to open,
                         // empty for standard output
    bool exists = false;
    struct stat st {};
};

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void fail_name(const char* name, int err) {
    errno = err;
    std::perror(name);
    remove_temp_file();
    std::exit(-1);
}

// Follows symbolic links one by one, so that a link stays a link and the file it
// leads to is the one replaced. The links the kernel makes up for open descriptors
// (/dev/stdout, /proc/self/fd/N) lead to no file of their own: they are written
// directly, like a device.
Destination resolve(const char* name) {
    Destination d;
    if (std::strcmp(name, "-") == 0) {
        d.direct = true;
        return d;
    }
    if (*name == '\0') fail_name(name, ENOENT);
    d.path = name;
    for (int hops = 0;; ++hops) {
        if (lstat(d.path.c_str(), &d.st) != 0) {
            if (errno != ENOENT) fail_name(name, errno);
            return d; // a new file
        }
        if (!S_ISLNK(d.st.st_mode)) break;
        if (hops == 40) fail_name(name, ELOOP);
        struct statfs fs {};
        if (statfs(directory_of(d.path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
            d.direct = true;
            d.path = name;
            return d;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(d.path.c_str(), target, sizeof target - 1);
        if (n < 0) fail_name(name, errno);
        target[n] = '\0';
        d.path = target[0] == '/' ? std::string(target) : directory_of(d.path) + "/" + target;
    }
    d.exists = true;
    if (S_ISDIR(d.st.st_mode)) fail_name(name, EISDIR);
    if (!S_ISREG(d.st.st_mode)) {
        d.direct = true;
        d.path = name;
        return d;
    }
    // A file its owner made read-only stays refused, as when it was opened in place.
    if (access(d.path.c_str(), W_OK) != 0) fail_name(name, errno);
    return d;
}

// The temporary file beside the destination, with the destination's owner and
// permissions (or those a new file would get).
int create_temp(const char* name, const Destination& d) {
    const int fd = create_temp_file(directory_of(d.path) + "/.projconv-XXXXXX");
    if (fd < 0) fail_name(name, errno);
    mode_t mode;
    if (d.exists) {
        mode = d.st.st_mode & 07777;
        // The group stays when we belong to it, so that those who share the file keep
        // their access; another user's file becomes ours. An owner or group we could
        // not keep takes the set-id bits with it.
        const bool group_kept = fchown(fd, uid_t(-1), d.st.st_gid) == 0;
        const bool owner_kept = fchown(fd, d.st.st_uid, gid_t(-1)) == 0;
        if (!group_kept || !owner_kept) mode &= ~mode_t(S_ISUID | S_ISGID);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0) fail_name(name, errno);
    return fd;
}

// The converted project streams into the temporary file through a window of memory
// that slides along it; the header and directory go in last.
struct TempOutput {
    OutputWindow window; // first, so the window's callbacks find the file
    const char* name = nullptr;
    int fd = -1;
};
static_assert(std::is_standard_layout_v<TempOutput>);
constexpr size_t kFileWindow = size_t(1024) << 10;

void write_at(TempOutput& f, const uint8_t* data, size_t len, size_t at) {
    while (len > 0) {
        const ssize_t n = pwrite(f.fd, data, len, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail_name(f.name, errno);
        data += n;
        len -= size_t(n);
        at += size_t(n);
    }
}

// Hands the window's bytes before `upto` to the file. Output the window never held
// (a gap before the first entry larger than the window) stays a hole: zeros.
void flush_window(TempOutput& f, size_t upto) {
    OutputWindow& w = f.window;
    const size_t held = std::min(upto, w.start + w.size);
    if (held > w.start) write_at(f, w.base, held - w.start, w.start);
    w.start = upto;
}

bool temp_cover(OutputWindow& w, size_t from, size_t end) {
    TempOutput& f = reinterpret_cast<TempOutput&>(w);
    if (from > w.start) flush_window(f, from);
    return grow_anonymous_window(w, std::max(end - from, kFileWindow));
}

bool temp_finish(OutputWindow& w, size_t end, const uint8_t* head, size_t head_len) {
    TempOutput& f = reinterpret_cast<TempOutput&>(w);
    flush_window(f, end);
    write_at(f, head, head_len, 0);
    if (ftruncate(f.fd, off_t(end)) != 0) fail_name(f.name, errno);
    return true;
}

// Makes the complete temporary file the destination, durably: its data first, then
// the new name.
void commit_temp(TempOutput& f, const Destination& d) {
    if (fsync(f.fd) != 0) fail_name(f.name, errno);
    const int fd = f.fd;
    f.fd = -1;
    if (close(fd) != 0) fail_name(f.name, errno);
    if (!rename_temp_file(d.path.c_str())) fail_name(f.name, errno);
    const int dir = open(directory_of(d.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        // Some file systems cannot sync a directory; that is no failure of ours.
        const bool synced = fsync(dir) == 0 || errno == EINVAL;
        const int err = errno;
        close(dir);
        if (!synced) fail_name(f.name, err);
    }
}

// Runs the conversion with its messages held back, so that an input that changed
// meanwhile gets the one line that says so rather than what its bytes led to.
template <class Convert> int convert_checked(const char* prog, InputProject& in, Convert run) {
    char* text = nullptr;
    size_t text_len = 0;
    FILE* held = open_memstream(&text, &text_len);
    int r = run(held ? held : stderr);
    if (held) std::fclose(held);
    if (!input_unchanged(in, prog)) {
        r = -1;
    } else if (text_len > 0) {
        std::fwrite(text, 1, text_len, stderr);
        std::fflush(stderr);
    }
    std::free(text);
    return r;
}

int replace_file(const char* prog, const char* name, const Destination& d, InputProject& in) {
    TempOutput out;
    out.name = name;
    out.fd = create_temp(name, d);
    out.window.cover = temp_cover;
    out.window.finish = temp_finish;
    size_t out_len = 0;
    const int r = convert_checked(prog, in, [&](FILE* diag) {
        return convert_to(in.bytes, out.window, out_len, diag, prog, in.name.c_str());
    });
    release_anonymous_window(out.window);
    if (r != 0) {
        close(out.fd);
        remove_temp_file();
        return r;
    }
    commit_temp(out, d);
    return 0;
}

// Devices, pipes and standard output get the project in one piece once all of it is
// known to be good; nothing is ever removed there.
int write_direct(const char* prog, const char* name, const Destination& d, InputProject& in) {
    MemoryOutput out;
    size_t len = 0;
    const int r = convert_checked(prog, in, [&](FILE* diag) {
        return convert_buffer(in.bytes, out, len, diag, prog, in.name.c_str());
    });
    if (r != 0) return r;
    const bool to_stdout = d.path.empty();
    const char* shown = to_stdout ? "standard output" : name;
    const int fd = to_stdout ? 1 : open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail_name(shown, errno);
    for (size_t done = 0; done < len;) {
        const ssize_t n = write(fd, out.window.base + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail_name(shown, errno);
        done += size_t(n);
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fsync(fd) != 0) fail_name(shown, errno);
    if (close(fd) != 0) fail_name(shown, errno);
    return 0;
}

} // namespace

int convert_into(const char* prog, const char* name, InputProject& in) {
    const Destination d = resolve(name);
    return d.direct ? write_direct(prog, name, d, in) : replace_file(prog, name, d, in);
}
