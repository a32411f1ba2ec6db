// Reading and writing the settings file.
#include "settings_file.h"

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

std::string escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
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

// One line "KEY KIND VALUE"; the value of a text runs to the end of the line.
bool parse_line(const std::string& line, Settings* settings) {
    size_t sp1 = line.find(' ');
    if (sp1 == std::string::npos) return false;
    size_t sp2 = line.find(' ', sp1 + 1);
    std::string keyText = line.substr(0, sp1);
    std::string kind = line.substr(sp1 + 1, sp2 == std::string::npos ? sp2 : sp2 - sp1 - 1);
    std::string value = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
    intptr_t key = 0;
    if (!parse_integer(keyText, &key) || key < kFirstKey || key > kLastKey) return false;
    if (settings->count(int32_t(key))) return false;
    if (kind == "integer") {
        intptr_t v = 0;
        if (!parse_integer(value, &v)) return false;
        (*settings)[int32_t(key)] = integer_setting(v);
        return true;
    }
    if (kind == "text" && sp2 != std::string::npos) {
        std::string text;
        if (!unescape(value, &text) || text.find('\0') != std::string::npos) return false;
        (*settings)[int32_t(key)] = text_setting(text);
        return true;
    }
    return false;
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

bool parse_settings(const std::string& text, Settings* settings, std::string* error) {
    Settings parsed;
    std::stringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        if (!parse_line(line, &parsed)) {
            *error = "line " + std::to_string(number) + " is not a setting: " + escape(line);
            return false;
        }
    }
    if (!text.empty() && text.back() != '\n') {
        *error = "it ends in the middle of a line";
        return false;
    }
    *settings = std::move(parsed);
    return true;
}

LoadResult load_settings(const std::string& path, Settings* settings, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return LoadResult::Absent;
        *error = path + ": " + std::strerror(errno);
        return LoadResult::Damaged;
    }
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buf, size_t(n));
    int readErrno = n < 0 ? errno : 0;
    close(fd);
    if (readErrno) {
        *error = path + ": " + std::strerror(readErrno);
        return LoadResult::Damaged;
    }
    std::string why;
    if (!parse_settings(text, settings, &why)) {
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
