#include "command_line.h"
#include "tape_file.h"
#include "timecode.h"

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
    "  --tape FILE          the cassette holds what FILE describes: segments of time\n"
    "                       code and blank stretches, in tape order (see deckemu(1));\n"
    "                       --start then names a label recorded on it\n"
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

bool is_option(const std::string& arg, const std::string& name) {
    return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
}

} // namespace

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine cl;
    DeckConfig& config = cl.config;
    std::string start, tapePath;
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
            auto bits = v ? user_bits_from_text(*v) : std::nullopt;
            if (!bits) return usage_error("--user-bits needs 8 hex digits, as 12:34:56:78");
            config.userBits = *bits;
        } else if (is_option(arg, "--tape")) {
            auto v = value_of(a, arg, "--tape");
            if (!v || v->empty()) return usage_error("--tape needs a file");
            tapePath = *v;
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
    if (!tapePath.empty()) {
        std::string error;
        config.tapeFile = read_tape_file(tapePath, config.rate, &error);
        if (!config.tapeFile) return usage_error(error);
    }
    if (!start.empty() && config.tapeFile) {
        // A label on the cassette: where it is first recorded.
        auto tc = parse_label(start);
        if (!tc || !label_valid(*tc, config.rate, false))
            return usage_error("bad start timecode '" + start + "' (HH:MM:SS:FF)");
        config.startFrame = tape_frame_of_label(*config.tapeFile, *tc);
    } else if (!start.empty()) {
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
