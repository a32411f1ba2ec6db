// ports [--probe] [PATH...]: the serial lines present, or those named, and with
// --probe whether a 9-pin deck answers on each.
#ifndef HOST_PORTS_H
#define HOST_PORTS_H

#include <string>
#include <vector>

namespace vdxhost {

// What a probe found on a line: the deck's device type in words, or why not.
struct Probe {
    bool deck = false;
    std::string words;
};

// Opens the line as the plug-in would (38400 baud, 8 data bits, odd parity),
// asks for the device type and waits a little for the answer; the line's
// settings are given back as they were.
Probe probe_line(const std::string& path);

// The exit status: 0, or 1 when a line named could not be probed or holds no deck.
int run_ports(const std::vector<std::string>& paths, bool probe);

} // namespace vdxhost

#endif
