#include "cli_output.h"

#include "cli_signals.h"
#include "driver.h"
#include "output.h"
#include "shown_name.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

const char* g_prog = "projconv";
unsigned g_closed_standard = 0;

// What the name given with -o turned out to be.
struct Destination {
    bool direct = false; // a device, a pipe, standard output: written after success
    std::string path;    // the regular file to replace; for direct output the name to
                         // open, empty when `fd` is to be written
    int fd = -1;
    bool exists = false;
    struct stat st {};
};

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void refuse(const char* name, const std::string& why) {
    remove_temp_file();
    std::fprintf(stderr, "%s: %s: %s\n", g_prog, shown_name(name).c_str(), why.c_str());
    std::fflush(stderr);
    std::exit(-1);
}

[[noreturn]] void fail_name(const char* name, int err) {
    refuse(name, err == ENOMEM ? "out of memory" : std::strerror(err));
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool on_proc(const std::string& dir) {
    struct statfs fs {};
    return statfs(dir.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The descriptor of ours a link in /proc/<our pid>/fd (also reached as /dev/fd or
// /proc/self/fd) stands for, or -1 for any other link.
int own_descriptor(const std::string& link) {
    char dir[PATH_MAX];
    if (!realpath(directory_of(link).c_str(), dir)) return -1;
    const std::string d = dir, self = "/proc/" + std::to_string(getpid());
    const bool ours = d == self + "/fd" || (d.rfind(self + "/task/", 0) == 0 && d.ends_with("/fd"));
    const std::string leaf = link.substr(link.rfind('/') + 1);
    if (!ours || leaf.empty() || leaf.size() > 9 ||
        leaf.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(leaf);
}

constexpr const char* kNoDirectory =
    "is a regular file whose directory cannot be found, so it cannot be replaced safely; "
    "name the file itself";

// The name under which the regular file `st` behind a descriptor's link can be
// replaced; refuses when no name leads to that same file (it was removed, or lies
// outside our view of the file system).
std::string real_name(const char* name, const std::string& link, const struct stat& st) {
    char target[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    struct stat real {};
    if (n <= 0) refuse(name, kNoDirectory);
    target[n] = '\0';
    if (target[0] != '/' || lstat(target, &real) != 0 || !same_file(real, st))
        refuse(name, kNoDirectory);
    return target;
}

bool is_mount_point(const std::string& path) {
    struct statx sx {};
    return statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0 &&
           (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
           (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// Standard output: written as it stands (at its position, appending when it
// appends), unless it is the input itself, which is replaced like a named file.
Destination resolve_stdout(const InputProject& in) {
    if (g_closed_standard & 2) fail_name("standard output", EBADF);
    Destination d;
    if (fstat(1, &d.st) != 0) fail_name("standard output", errno);
    if (S_ISREG(d.st.st_mode) && same_file(d.st, in.st)) {
        d.path = real_name("standard output", "/proc/self/fd/1", d.st);
        d.exists = true;
        return d;
    }
    d.direct = true;
    d.fd = 1;
    return d;
}

// Follows symbolic links one by one, so that a link stays a link and the file it
// leads to is the one replaced. A descriptor's link (/dev/stdout, /proc/self/fd/N)
// leads on to the file behind the descriptor when that is a regular file.
Destination resolve(const char* name, const InputProject& in) {
    if (std::strcmp(name, "-") == 0) return resolve_stdout(in);
    Destination d;
    if (*name == '\0') fail_name(name, ENOENT);
    d.path = name;
    for (int hops = 0;; ++hops) {
        if (lstat(d.path.c_str(), &d.st) != 0) {
            if (errno != ENOENT) fail_name(name, errno);
            // No such descriptor: nothing can be created in /proc.
            if (on_proc(directory_of(d.path))) fail_name(name, EBADF);
            return d; // a new file
        }
        if (!S_ISLNK(d.st.st_mode)) break;
        if (hops == 40) fail_name(name, ELOOP);
        if (on_proc(directory_of(d.path))) {
            const int fd = own_descriptor(d.path);
            if (fd >= 0 && fd <= 2 && (g_closed_standard >> fd & 1)) fail_name(name, EBADF);
            struct stat behind {};
            if (stat(d.path.c_str(), &behind) != 0) fail_name(name, errno);
            if (S_ISDIR(behind.st_mode)) fail_name(name, EISDIR);
            if (!S_ISREG(behind.st_mode)) {
                d.direct = true;
                d.path = name;
                return d;
            }
            d.path = real_name(name, d.path, behind);
            continue;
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
    // A file mounted over its name (a bind mount) cannot be renamed over.
    if (is_mount_point(d.path))
        refuse(name, "is a mount point of its own, so it cannot be replaced safely");
    // A file its owner made read-only stays refused, as when it was opened in place.
    if (access(d.path.c_str(), W_OK) != 0) fail_name(name, errno);
    return d;
}

// The temporary file beside the destination, with the destination's owner and
// permissions (or those a new file would get).
int create_temp(const char* name, const Destination& d) {
    const std::string dir = directory_of(d.path);
    remove_dead_temp_files(dir);
    const int fd = create_temp_file(dir + "/" + kTempPrefix + "XXXXXX");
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

// An unnamed file that holds the project for a device or a pipe until it is
// complete. Where the file system cannot make one, a named one is made and
// unlinked at once.
int create_spool(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    fd = create_temp_file(dir + "/" + kTempPrefix + "XXXXXX");
    if (fd < 0) fail_name(name, errno);
    remove_temp_file();
    return fd;
}

// The converted project streams into a file through a window of memory that slides
// along it; the header and directory go in last.
struct FileOutput {
    OutputWindow window; // first, so the window's callbacks find the file
    const char* name = nullptr;
    int fd = -1;
    size_t suspect_at = SIZE_MAX; // growing past this stops the conversion...
    bool suspect = false;         // ...and says so here
};

// No sound project grows anywhere near this much in conversion; one that does is
// measured without being written before it may go on.
size_t suspicion_point(size_t in_size) {
    constexpr size_t kSlack = size_t(1) << 20;
    return in_size > (SIZE_MAX - kSlack) / 8 ? SIZE_MAX : 8 * in_size + kSlack;
}
static_assert(std::is_standard_layout_v<FileOutput>);
constexpr size_t kFileWindow = size_t(1) << 20;

void write_at(FileOutput& f, const uint8_t* data, size_t len, size_t at) {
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
void flush_window(FileOutput& f, size_t upto) {
    OutputWindow& w = f.window;
    const size_t held = std::min(upto, w.start + w.size);
    if (held > w.start) {
        write_at(f, w.base, held - w.start, w.start);
        // The disk starts on these bytes while the rest converts, so that the sync at
        // the end has little left to wait for. Only a hint: the sync still decides.
        sync_file_range(f.fd, off_t(w.start), off_t(held - w.start), SYNC_FILE_RANGE_WRITE);
    }
    w.start = upto;
}

bool file_cover(OutputWindow& w, size_t from, size_t end) {
    FileOutput& f = reinterpret_cast<FileOutput&>(w);
    if (end > f.suspect_at) {
        f.suspect = true;
        return false;
    }
    if (from > w.start) flush_window(f, from);
    return grow_anonymous_window(w, std::max(end - from, kFileWindow));
}

bool file_finish(OutputWindow& w, size_t end, const uint8_t* head, size_t head_len) {
    FileOutput& f = reinterpret_cast<FileOutput&>(w);
    flush_window(f, end);
    write_at(f, head, head_len, 0);
    if (ftruncate(f.fd, off_t(end)) != 0) fail_name(f.name, errno);
    return true;
}

// Makes the complete temporary file the destination, durably: its data first, then
// the new name.
void commit_temp(FileOutput& f, const Destination& d) {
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

// Runs one conversion with its messages held in `text`.
template <class Convert> int convert_held(std::string& text, Convert run) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* held = open_memstream(&buf, &len);
    if (!held) throw std::bad_alloc();
    const int r = run(held);
    std::fclose(held);
    text.assign(buf, len);
    std::free(buf);
    return r;
}

// Converts into the file behind `out` (its fd set); the converted length, or -1.
// A project that grows far past its input (a damaged one whose entries share their
// data) is first converted without being written, so that one growing past its
// bound is refused with little written; one within it is then converted again.
long long convert_to_file(const char* prog, FileOutput& out, InputProject& in, size_t max_output) {
    out.window.max_size = max_output;
    out.suspect_at = suspicion_point(in.bytes.size());
    size_t out_len = 0;
    const char* name = in.name.c_str();
    const int r = convert_checked(prog, in, [&](FILE* diag) {
        std::string text;
        int r = convert_held(text, [&](FILE* held) {
            return convert_to(in.bytes, out.window, out_len, held, prog, name);
        });
        if (out.suspect) {
            r = convert_held(text, [&](FILE* held) {
                DiscardOutput dry;
                dry.window.max_size = max_output;
                size_t dry_len = 0;
                return convert_to(in.bytes, dry.window, dry_len, held, prog, name);
            });
            if (r == 0) {
                text.clear();
                release_anonymous_window(out.window); // the gap must read as zeros again
                out.window.start = 0;
                out.suspect_at = SIZE_MAX;
                if (ftruncate(out.fd, 0) != 0) fail_name(out.name, errno);
                r = convert_to(in.bytes, out.window, out_len, diag, prog, name);
            }
        }
        std::fputs(text.c_str(), diag);
        return r;
    });
    release_anonymous_window(out.window);
    return r == 0 ? (long long)out_len : -1;
}

int replace_file(const char* prog, const char* name, const Destination& d, InputProject& in,
                 size_t max_output) {
    FileOutput out;
    out.name = name;
    out.window.cover = file_cover;
    out.window.finish = file_finish;
    out.fd = create_temp(name, d);
    if (convert_to_file(prog, out, in, max_output) < 0) {
        close(out.fd);
        remove_temp_file();
        return -1;
    }
    commit_temp(out, d);
    return 0;
}

// Devices, pipes and standard output get the project in one piece once all of it is
// known to be good; nothing is ever removed there.
int write_direct(const char* prog, const char* name, const Destination& d, InputProject& in,
                 size_t max_output) {
    const char* shown = d.path.empty() ? "standard output" : name;
    FileOutput out;
    out.name = shown;
    out.window.cover = file_cover;
    out.window.finish = file_finish;
    out.fd = create_spool(shown);
    const long long len = convert_to_file(prog, out, in, max_output);
    if (len < 0) {
        close(out.fd);
        return -1;
    }
    const int fd =
        d.path.empty() ? d.fd : open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail_name(shown, errno);
    // A reader that went away is a failed write, not a death by SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    std::vector<uint8_t> chunk(size_t(1) << 20);
    for (long long done = 0; done < len;) {
        ssize_t got =
            pread(out.fd, chunk.data(), std::min<long long>(len - done, chunk.size()), off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) fail_name(shown, got < 0 ? errno : EIO);
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = write(fd, chunk.data() + put, size_t(got - put));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail_name(shown, errno);
            put += n;
        }
        done += got;
    }
    close(out.fd);
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fsync(fd) != 0) fail_name(shown, errno);
    if (close(fd) != 0) fail_name(shown, errno);
    return 0;
}

int check_only(const char* prog, InputProject& in, size_t max_output) {
    DiscardOutput out;
    out.window.max_size = max_output;
    size_t out_len = 0;
    return convert_checked(prog, in, [&](FILE* diag) {
        return convert_to(in.bytes, out.window, out_len, diag, prog, in.name.c_str());
    });
}

} // namespace

void note_closed_standard_descriptors(unsigned mask) {
    g_closed_standard = mask;
}

int convert_into(const char* prog, const char* name, InputProject& in, size_t max_output,
                 bool discard) {
    g_prog = prog;
    if (discard) return check_only(prog, in, max_output);
    const Destination d = resolve(name, in);
    if (std::strcmp(name, "-") == 0) name = "standard output";
    return d.direct ? write_direct(prog, name, d, in, max_output)
                    : replace_file(prog, name, d, in, max_output);
}
