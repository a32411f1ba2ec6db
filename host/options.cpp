#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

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
    "  goto TC              cue to a timecode HH:MM:SS:FF (';' or '.' also before the\n"
    "                       frames), read at the deck's own rate and drop-frame mode\n"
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
    "  --help               this text\n"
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

} // namespace

const char* usage_text() {
    return kUsage;
}

bool parse_options(int argc, char** argv, Options* o, std::string* error) {
    *o = Options{};
    std::vector<std::string> words;
    bool prerollGiven = false, logGiven = false, onlyWords = false, scanGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string* out) {
            size_t eq = a.find('=');
            if (eq != std::string::npos) {
                *out = a.substr(eq + 1);
                return true;
            }
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        auto named = [&](const char* name) {
            return a == name || a.rfind(std::string(name) + "=", 0) == 0;
        };
        std::string v;
        if (onlyWords || a.empty() || a[0] != '-' || (words.size() == 1 && is_number(a))) {
            words.push_back(a); // a negative shuttle speed is a word, not an option
        } else if (a == "--") {
            onlyWords = true;
        } else if (a == "-h" || a == "--help") {
            o->help = true;
        } else if (a == "--version") {
            o->version = true;
        } else if (named("--plugin")) {
            if (!value(&o->plugin) || o->plugin.empty())
                return *error = "--plugin needs a path", false;
        } else if (named("--device")) {
            if (!value(&o->device) || o->device.empty())
                return *error = "--device needs a path", false;
        } else if (a == "--emulate") {
            o->emulate = true;
        } else if (a == "--gui") {
            o->gui = true;
        } else if (a == "--probe") {
            o->probe = true;
        } else if (a == "--json") {
            o->json = true;
        } else if (a == "-v" || a == "--verbose") {
            o->verbose = true;
        } else if (named("--emulate-args")) {
            if (!value(&o->emulateArgs)) return *error = "--emulate-args needs the options", false;
            o->emulate = true;
        } else if (named("--preroll")) {
            long s = 0;
            if (!value(&v) || !parse_int(v, 0, 3600, &s))
                return *error = "--preroll needs whole seconds (0 to 3600)", false;
            o->preroll = int(s);
            prerollGiven = true;
        } else if (named("--from") || named("--to") || named("--report")) {
            std::string name = a.substr(0, a.find('='));
            std::string* out = name == "--from" ? &o->scanFrom
                               : name == "--to" ? &o->scanTo
                                                : &o->reportDir;
            if (!value(out) || out->empty())
                return *error =
                           name + (name == "--report" ? " needs a folder" : " needs a timecode"),
                       false;
            if (name != "--report" && !timecode_shaped(*out))
                return *error = "'" + *out + "' is not a timecode (HH:MM:SS:FF)", false;
            scanGiven = true;
        } else if (named("--for")) {
            long s = 0;
            if (!value(&v) || !parse_int(v, 1, 86400, &s))
                return *error = "--for needs whole seconds (1 to 86400)", false;
            o->scanSeconds = double(s);
            scanGiven = true;
        } else if (named("--log")) {
            if (!value(&o->logFile) || o->logFile.empty())
                return *error = "--log needs a file", false;
            logGiven = true;
        } else {
            *error = "unknown option '" + a + "'";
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
