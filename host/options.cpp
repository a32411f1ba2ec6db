#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "program_voice.h"
#include "timecode_text.h"

namespace vdxhost {

namespace {

const char kUsage[] =
    "usage: vdxhost [--plugin PATH] [--device PATH | --emulate] [--gui] COMMAND [ARGS]\n"
    "\n"
    "Loads the deck plug-in and drives a Sony 9-pin deck through it.\n"
    "\n"
    "commands:\n"
    "  status [--json]      the deck's mode, timecode and conditions (local, no\n"
    "                       cassette, record inhibit, servo lock)\n"
    "  watch [--log FILE] [--json]\n"
    "                       status every field, one live line, until Ctrl-C;\n"
    "                       --log writes a CSV row per report\n"
    "  play, stop, still    transport; each prints the mode and timecode after it\n"
    "  ff, rew, record      fast forward, rewind, record\n"
    "  step, back           one frame forward or back\n"
    "  shuttle SPEED        shuttle at the host's signed speed (negative: reverse)\n"
    "  goto TC              cue to a timecode HH:MM:SS:FF (fields of one or two digits,\n"
    "                       separated by ':', ';' or '.'), read at the deck's own rate\n"
    "                       and drop-frame mode\n"
    "  locate TC [--preroll S]\n"
    "                       park S seconds (default 5) before TC and play from there\n"
    "  scan [--from TC] [--to TC | --for SECONDS] --report DIR\n"
    "                       play the tape from TC (or from its head) to TC, for\n"
    "                       SECONDS or to its end, and write its timecode report\n"
    "                       into DIR: frames.csv, breaks.csv, report.txt and\n"
    "                       timeline.svg; Ctrl-C stops and keeps what was found\n"
    "  setup                the plug-in's serial port and calibration dialogs (needs X)\n"
    "  features             the plug-in's name and feature word\n"
    "  ports [--probe] [PATH...]\n"
    "                       the serial lines present (or those named); --probe asks\n"
    "                       each whether a deck answers, and what kind\n"
    "\n"
    "options:\n"
    "  --plugin PATH        the plug-in module (default: the one built beside vdxhost)\n"
    "  --device PATH        the deck's serial line; remembered for later runs\n"
    "  --emulate            use an emulated deck for this run (deckemu); also used when\n"
    "                       no device was ever given\n"
    "  --emulate-args ARGS  the emulated deck's conditions, as deckemu takes them\n"
    "                       (e.g. '--rate 25 --start 01:00:00:00 --no-cassette')\n"
    "  --gui                show the plug-in's dialogs and alerts on the X display\n"
    "  --json               status and watch print one JSON object per report\n"
    "  -v, --verbose        the plug-in's and the serial library's traces on\n"
    "                       standard error\n"
    "  -h, --help           this text\n"
    "  --version            vdxhost's version\n"
    "\n"
    "Ctrl-C cancels what the deck is waiting for; a second Ctrl-C ends vdxhost.\n"
    "Settings are kept in $XDG_CONFIG_HOME/vdxhost/ (default ~/.config/vdxhost/).\n"
    "Exit status: 0 done; 1 the deck refused, did not answer or did not get there\n"
    "(or the device or plug-in failed); 2 usage error; 130 cancelled by Ctrl-C or\n"
    "SIGTERM, after the deck was told to stop if it was moving.\n";

constexpr int kAnyNumber = -1;

struct CommandSpec {
    const char* name;
    int positional; // arguments after the name, or kAnyNumber
};

constexpr CommandSpec kCommands[] = {
    {"status", 0}, {"watch", 0}, {"play", 0},     {"stop", 0},
    {"still", 0},  {"ff", 0},    {"rew", 0},      {"record", 0},
    {"step", 0},   {"back", 0},  {"shuttle", 1},  {"goto", 1},
    {"locate", 1}, {"setup", 0}, {"features", 0}, {"ports", kAnyNumber},
    {"scan", 0},
};

const CommandSpec* find_command(const std::string& name) {
    for (const CommandSpec& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

bool parse_int(const std::string& text, long min, long max, long* value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max) return false;
    *value = v;
    return true;
}

bool is_number(const std::string& text) {
    long ignored;
    return parse_int(text, -2147483647L, 2147483647L, &ignored);
}

enum : int {
    kPlugin = 256,
    kDevice,
    kEmulate,
    kGui,
    kProbe,
    kJson,
    kEmulateArgs,
    kPreroll,
    kLog,
    kFrom,
    kTo,
    kReport,
    kFor,
    kVersion
};

const option kLong[] = {
    {"plugin", required_argument, nullptr, kPlugin},
    {"device", required_argument, nullptr, kDevice},
    {"emulate", no_argument, nullptr, kEmulate},
    {"gui", no_argument, nullptr, kGui},
    {"probe", no_argument, nullptr, kProbe},
    {"json", no_argument, nullptr, kJson},
    {"verbose", no_argument, nullptr, 'v'},
    {"emulate-args", required_argument, nullptr, kEmulateArgs},
    {"preroll", required_argument, nullptr, kPreroll},
    {"log", required_argument, nullptr, kLog},
    {"from", required_argument, nullptr, kFrom},
    {"to", required_argument, nullptr, kTo},
    {"report", required_argument, nullptr, kReport},
    {"for", required_argument, nullptr, kFor},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

} // namespace

const char* usage_text() {
    return kUsage;
}

bool parse_options(int argc, char** argv, Options* o, std::string* error) {
    *o = Options{};
    std::vector<std::string> words;
    bool prerollGiven = false, logGiven = false, onlyWords = false, scanGiven = false;
    std::string why;
    // POSIX order: each word is taken here and parsing goes on behind it, so that a
    // negative shuttle speed after the command stays a word and options may follow.
    optind = 0; // a new parse: getopt starts over at argv[1]
    auto next = [] { return optind == 0 ? 1 : optind; };
    for (;;) {
        if (!onlyWords && next() < argc && std::strcmp(argv[next()], "--") == 0) {
            onlyWords = true;
            optind = next() + 1;
        }
        const bool speed = next() < argc && words.size() == 1 && is_number(argv[next()]);
        const int c = onlyWords || speed ? -1 : cli::next_option(argc, argv, "+hv", kLong, &why);
        const std::string v = c != -1 && optarg ? optarg : "";
        if (c == -1) {
            if (next() >= argc) break;
            optind = next() + 1;
            words.push_back(argv[optind - 1]);
        } else if (c == 'h') {
            o->help = true;
        } else if (c == kVersion) {
            o->version = true;
        } else if (c == kPlugin) {
            if ((o->plugin = v).empty()) return *error = "--plugin needs a path", false;
        } else if (c == kDevice) {
            if ((o->device = v).empty()) return *error = "--device needs a path", false;
        } else if (c == kEmulate) {
            o->emulate = true;
        } else if (c == kGui) {
            o->gui = true;
        } else if (c == kProbe) {
            o->probe = true;
        } else if (c == kJson) {
            o->json = true;
        } else if (c == 'v') {
            o->verbose = true;
        } else if (c == kEmulateArgs) {
            o->emulateArgs = v;
            o->emulate = true;
        } else if (c == kPreroll) {
            long s = 0;
            if (!parse_int(v, 0, 3600, &s))
                return *error = "--preroll needs whole seconds (0 to 3600)", false;
            o->preroll = int(s);
            prerollGiven = true;
        } else if (c == kFrom || c == kTo || c == kReport) {
            const std::string name = c == kFrom ? "--from" : c == kTo ? "--to" : "--report";
            std::string* out = c == kFrom ? &o->scanFrom : c == kTo ? &o->scanTo : &o->reportDir;
            if ((*out = v).empty())
                return *error = name + (c == kReport ? " needs a folder" : " needs a timecode"),
                       false;
            if (c != kReport && !timecode_shaped(*out))
                return *error = "'" + *out + "' is not a timecode (HH:MM:SS:FF)", false;
            scanGiven = true;
        } else if (c == kFor) {
            long s = 0;
            if (!parse_int(v, 1, 86400, &s))
                return *error = "--for needs whole seconds (1 to 86400)", false;
            o->scanSeconds = double(s);
            scanGiven = true;
        } else if (c == kLog) {
            if ((o->logFile = v).empty()) return *error = "--log needs a file", false;
            logGiven = true;
        } else {
            *error = why;
            return false;
        }
    }
    if (o->help || o->version) return true;
    if (!o->device.empty() && o->emulate) {
        *error = "--device and --emulate exclude each other";
        return false;
    }
    if (words.empty()) {
        *error = "no command given";
        return false;
    }
    o->command = words[0];
    const CommandSpec* spec = find_command(o->command);
    if (!spec) {
        *error = "unknown command '" + o->command + "'";
        return false;
    }
    if (spec->positional != kAnyNumber && int(words.size()) - 1 != spec->positional) {
        *error = spec->positional ? o->command + " needs one argument"
                                  : o->command + " takes no argument";
        return false;
    }
    if (o->emulate && o->command == "setup") {
        // What setup accepts is kept; an emulated deck's line is gone after the run.
        *error = "setup does not use an emulated deck: give its line with --device instead";
        return false;
    }
    if (prerollGiven && o->command != "locate") {
        *error = "--preroll belongs to locate";
        return false;
    }
    if (o->probe && o->command != "ports") {
        *error = "--probe belongs to ports";
        return false;
    }
    if (o->command == "ports") o->paths.assign(words.begin() + 1, words.end());
    if (o->json && o->command != "status" && o->command != "watch") {
        *error = "--json belongs to status and watch";
        return false;
    }
    if (logGiven && o->command != "watch") {
        *error = "--log belongs to watch";
        return false;
    }
    if (scanGiven && o->command != "scan") {
        *error = "--from, --to, --for and --report belong to scan";
        return false;
    }
    if (o->command == "scan" && o->reportDir.empty()) {
        *error = "scan needs --report DIR";
        return false;
    }
    if (!o->scanTo.empty() && o->scanSeconds > 0) {
        *error = "--to and --for exclude each other";
        return false;
    }
    if (o->command == "shuttle") {
        long speed = 0;
        if (!parse_int(words[1], -32768, 32767, &speed)) {
            *error = "shuttle needs a whole speed from -32768 to 32767, not '" + words[1] + "'";
            return false;
        }
        o->shuttleSpeed = int16_t(speed);
    }
    if (o->command == "goto" || o->command == "locate") {
        if (!timecode_shaped(words[1])) {
            *error = "'" + words[1] + "' is not a timecode (HH:MM:SS:FF)";
            return false;
        }
        o->timecode = words[1];
    }
    return true;
}

} // namespace vdxhost
