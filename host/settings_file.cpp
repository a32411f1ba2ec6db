// Reading and writing the settings file.
#include "settings_file.h"

#include "printable.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vdxhost {

namespace {

const char kHeader[] = "# vdxhost settings: the private data of one device plug-in\n";

// The file's own escapes: a line end as \n, so that a text is one line.
std::string escape(const std::string& text) {
    std::string out;
    size_t from = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
        out += escape_bytes(text.substr(from, nl - from)) + "\\n";
        from = nl + 1;
    }
    return out + escape_bytes(text.substr(from));
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unescape(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *out += text[i];
            continue;
        }
        if (++i >= text.size()) return false;
        if (text[i] == '\\') {
            *out += '\\';
        } else if (text[i] == 'n') {
            *out += '\n';
        } else if (text[i] == 'x' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                   hex_digit(text[i + 2]) >= 0) {
            *out += char(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

bool parse_integer(const std::string& text, intptr_t* value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || end == text.c_str()) return false;
    *value = intptr_t(v);
    return true;
}

// "KEY KIND VALUE" read into a key and a setting; false when it is not such a line.
bool read_line(const std::string& line, int32_t* keyOut, Setting* setting) {
    size_t sp1 = line.find(' ');
    if (sp1 == std::string::npos) return false;
    size_t sp2 = line.find(' ', sp1 + 1);
    std::string keyText = line.substr(0, sp1);
    std::string kind = line.substr(sp1 + 1, sp2 == std::string::npos ? sp2 : sp2 - sp1 - 1);
    std::string value = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
    intptr_t key = 0;
    if (!parse_integer(keyText, &key) || key < kFirstKey || key > kLastKey) return false;
    *keyOut = int32_t(key);
    if (kind == "integer") {
        intptr_t v = 0;
        if (!parse_integer(value, &v)) return false;
        *setting = integer_setting(v);
        return true;
    }
    if (kind == "text" && sp2 != std::string::npos) {
        std::string text;
        if (!unescape(value, &text) || text.find('\0') != std::string::npos) return false;
        *setting = text_setting(text);
        return true;
    }
    return false;
}

enum class Line { Ok, WrongKind, Bad };

// One line "KEY KIND VALUE"; the value of a text runs to the end of the line.
Line parse_line(const std::string& line, Settings* settings, int32_t* keyOut) {
    Setting s;
    int32_t& key = *keyOut;
    if (!read_line(line, &key, &s) || settings->count(key)) return Line::Bad;
    if (s.kind != setting_kind(key)) return Line::WrongKind;
    (*settings)[key] = std::move(s);
    return Line::Ok;
}

std::string dir_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p, for the settings folder.
bool make_dirs(const std::string& dir, std::string* error) {
    for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
        std::string partial = dir.substr(0, end);
        if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = partial + ": " + std::strerror(errno);
            return false;
        }
        if (end == std::string::npos) return true;
    }
}

bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

std::string settings_dir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/vdxhost";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/vdxhost";
    return std::string();
}

std::string settings_path(const std::string& pluginPath) {
    std::string name = pluginPath.substr(pluginPath.rfind('/') + 1);
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
        name.resize(name.size() - 3);
    if (name.empty()) name = "plugin";
    std::string dir = settings_dir();
    return dir.empty() ? std::string() : dir + "/" + name + ".settings";
}

std::string format_settings(const Settings& settings) {
    std::string out = kHeader;
    for (const auto& [key, s] : settings) {
        out += std::to_string(key);
        if (s.kind == VDX_KIND_INTEGER)
            out += " integer " + std::to_string(s.integer);
        else
            out += " text " + escape(s.text);
        out += '\n';
    }
    return out;
}

int32_t setting_kind(int32_t key) {
    return key == kPortIdKey ? VDX_KIND_INTEGER : VDX_KIND_TEXT;
}

bool parse_settings(const std::string& text, Settings* settings, std::string* error,
                    std::string* ignored) {
    Settings parsed;
    std::string notes;
    std::stringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        int32_t key = 0;
        switch (parse_line(line, &parsed, &key)) {
        case Line::Ok: break;
        case Line::WrongKind: {
            // Handed over, an integer would be read as the address of a text.
            bool text = setting_kind(key) == VDX_KIND_TEXT;
            if (!notes.empty()) notes += "; ";
            notes += "line " + std::to_string(number) + ": key " + std::to_string(key) +
                     (text ? " holds an integer where text is stored"
                           : " holds text where an integer is stored");
            break;
        }
        case Line::Bad:
            // Raw: whoever prints it escapes what a terminal would act on.
            *error = "line " + std::to_string(number) + " is not a setting: " + line;
            return false;
        }
    }
    if (!text.empty() && text.back() != '\n') {
        *error = "it ends in the middle of a line";
        return false;
    }
    *settings = std::move(parsed);
    if (ignored) *ignored = notes;
    return true;
}

LoadResult load_settings(const std::string& path, Settings* settings, std::string* error,
                         std::string* ignored) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return LoadResult::Absent;
        // Nothing there can be read; a save reports what stands in its way.
        *error = path + ": " + std::strerror(errno);
        return LoadResult::Damaged;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = path + ": not a regular file";
        return LoadResult::Refused;
    }
    // Non-blocking: should a FIFO take the file's place after the check, opening
    // and reading it returns at once.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return LoadResult::Refused;
    }
    std::string text;
    int readErrno = 0;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        readErrno = -1;
    } else {
        char buf[4096];
        while (text.size() <= size_t(kMaxSettingsBytes)) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) readErrno = errno;
            if (n <= 0) break;
            text.append(buf, size_t(n));
        }
    }
    close(fd);
    if (readErrno) {
        *error = path + ": " + (readErrno < 0 ? "not a regular file" : std::strerror(readErrno));
        return LoadResult::Refused;
    }
    if (text.size() > size_t(kMaxSettingsBytes)) {
        *error = path + ": larger than " + std::to_string(kMaxSettingsBytes / 1024) + " KiB";
        return LoadResult::Refused;
    }
    std::string why;
    if (!parse_settings(text, settings, &why, ignored)) {
        *error = path + ": " + why;
        return LoadResult::Damaged;
    }
    return LoadResult::Loaded;
}

bool save_settings(const std::string& path, const Settings& settings, std::string* error) {
    std::string dir = dir_of(path);
    if (!make_dirs(dir, error)) return false;
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        *error = dir + ": " + std::strerror(errno);
        return false;
    }
    bool ok = write_all(fd, format_settings(settings)) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        *error = path + ": " + std::strerror(err);
        return false;
    }
    // The rename itself reaches the disk with the folder.
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

} // namespace vdxhost
