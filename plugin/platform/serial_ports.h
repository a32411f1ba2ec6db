// The serial lines a machine has, for a user choosing the deck's line: the
// stable names under /dev/serial/by-id (each with the device it points at), then
// /dev/ttyUSB*, /dev/ttyACM* and the /dev/ttyS* that have a port behind them
// (most of those the kernel lists have none).
#ifndef TW_PLATFORM_SERIAL_PORTS_H
#define TW_PLATFORM_SERIAL_PORTS_H

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

struct SerialPortName {
    std::string path;
    std::string target; // for a /dev/serial/by-id name: the device it points at
};

namespace ts_detail {

// Names in `dir` starting with `prefix`, in natural order (ttyS2 before ttyS10).
inline std::vector<std::string> names_in(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != ".." && name.compare(0, prefix.size(), prefix) == 0)
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

// A ttyS device with a UART behind it; one without answers no type (or fails).
inline bool has_uart(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EACCES || errno == EBUSY; // there, but not ours to ask
    serial_struct s{};
    bool ok = ioctl(fd, TIOCGSERIAL, &s) == 0 && s.type != PORT_UNKNOWN;
    close(fd);
    return ok;
}

} // namespace ts_detail

inline std::vector<SerialPortName> ts_serial_ports() {
    std::vector<SerialPortName> ports;
    const std::string byId = "/dev/serial/by-id";
    for (const std::string& name : ts_detail::names_in(byId, "")) {
        std::string path = byId + "/" + name;
        char target[PATH_MAX];
        ports.push_back({path, realpath(path.c_str(), target) ? target : ""});
    }
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"})
        for (const std::string& name : ts_detail::names_in("/dev", prefix)) {
            std::string path = "/dev/" + name;
            if (std::string(prefix) == "ttyS" && !ts_detail::has_uart(path)) continue;
            ports.push_back({path, ""});
        }
    return ports;
}

#endif
