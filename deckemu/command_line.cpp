#include "command_line.h"
#include "timecode.h"

#include <array>
#include <optional>

namespace deckemu {

const char* const kUsage =
    "usage: deckemu [OPTION]...\n"
    "A Sony 9-pin deck on a new pseudo-terminal (its path is the first line printed)\n"
    "or on a serial line. Runs until Ctrl-C or SIGTERM.\n"
    "\n"
    "  --device PATH        serve the serial line PATH instead of a pseudo-terminal\n"
    "  --rate 25|30         frames a second: 30 (29.97, 525 lines; the default) or 25\n"
    "  --drop               drop-frame timecode (needs --rate 30)\n"
    "  --start HH:MM:SS:FF  tape position at start (default 00:00:00:00)\n"
    "  --local              the deck's REMOTE/LOCAL switch at local: transport commands\n"
    "                       are acknowledged, not obeyed\n"
    "  --no-cassette        no cassette in the deck\n"
    "  --record-inhibit     the cassette may not be recorded on\n"
    "  --user-bits HEX      user bits recorded with the time code, 8 hex digits as a\n"
    "                       controller shows them (for instance 12:34:56:78)\n"
    "  --free-run           a deck without house reference: its frames start in the\n"
    "                       field a transport command lands in (by default frames\n"
    "                       begin on even fields of house sync and commands take\n"
    "                       effect on the next frame boundary)\n"
    "  -v, --verbose        log every command and reply on standard error\n"
    "  -h, --help           show this text\n"
    "  --version            show the version\n"
    "\n"
    "Exit status: 0 when stopped by a signal, 1 when the line fails, 2 on a usage error.\n";

namespace {

struct Args {
    int argc;
    char** argv;
    int i = 1;
};

// The value of an option given as "--name VALUE" or "--name=VALUE".
std::optional<std::string> value_of(Args& a, const std::string& arg, const std::string& name) {
    if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0)
        return arg.substr(name.size() + 1);
    if (a.i + 1 >= a.argc) return std::nullopt;
    return std::string(a.argv[++a.i]);
}

// "12:34:56:78" or "12345678": the first pair is the last byte on the wire.
std::optional<std::array<uint8_t, 4>> parse_user_bits(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ':') digits += c;
    if (digits.size() != 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    std::array<uint8_t, 4> bits{};
    for (size_t i = 0; i < 4; ++i)
        bits[3 - i] = uint8_t(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
    return bits;
}

bool is_option(const std::string& arg, const std::string& name) {
    return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
}

} // namespace

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine cl;
    DeckConfig& config = cl.config;
    std::string start;
    Args a{argc, argv};
    bool optionsEnded = false;
    auto usage_error = [&cl](std::string message) {
        cl.error = std::move(message);
        return cl;
    };
    for (; a.i < argc; ++a.i) {
        std::string arg = argv[a.i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            return usage_error("unexpected argument '" + arg + "'");
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            cl.help = true;
            return cl;
        } else if (arg == "--version") {
            cl.version = true;
            return cl;
        } else if (is_option(arg, "--device")) {
            auto v = value_of(a, arg, "--device");
            if (!v || v->empty()) return usage_error("--device needs a path");
            cl.device = *v;
        } else if (is_option(arg, "--rate")) {
            auto v = value_of(a, arg, "--rate");
            if (!v || (*v != "25" && *v != "30")) return usage_error("--rate must be 25 or 30");
            config.rate = *v == "25" ? 25 : 30;
        } else if (is_option(arg, "--start")) {
            auto v = value_of(a, arg, "--start");
            if (!v) return usage_error("--start needs a timecode HH:MM:SS:FF");
            start = *v;
        } else if (is_option(arg, "--user-bits")) {
            auto v = value_of(a, arg, "--user-bits");
            auto bits = v ? parse_user_bits(*v) : std::nullopt;
            if (!bits) return usage_error("--user-bits needs 8 hex digits, as 12:34:56:78");
            config.userBits = *bits;
        } else if (arg == "--drop") {
            config.drop = true;
        } else if (arg == "--local") {
            config.local = true;
        } else if (arg == "--no-cassette") {
            config.noCassette = true;
        } else if (arg == "--record-inhibit") {
            config.recordInhibit = true;
        } else if (arg == "--free-run") {
            config.freeRun = true;
        } else if (arg == "-v" || arg == "--verbose") {
            cl.verbose = true;
        } else {
            return usage_error("unknown argument '" + arg + "'");
        }
    }
    if (config.drop && config.rate == 25) return usage_error("--drop needs --rate 30");
    if (!start.empty()) {
        auto tc = parse_label(start);
        if (!tc || !label_valid(*tc, config.rate, config.drop)) {
            return usage_error("bad start timecode '" + start + "' (HH:MM:SS:FF at " +
                               std::to_string(config.rate) +
                               (config.drop ? " drop-frame)" : " frames a second)"));
        }
        config.startFrame = label_to_frames(*tc, config.rate, config.drop);
    }
    return cl;
}

} // namespace deckemu
