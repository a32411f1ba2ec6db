#include "command_line.h"
#include "program_voice.h"
#include "tape_file.h"
#include "frame_count.h"
#include "label_text.h"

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
    "  --start HH:MM:SS:FF  tape position at start (default 00:00:00:00; fields of one\n"
    "                       or two digits, separated by ':', ';' or '.')\n"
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
    "Exit status: 0 when stopped by Ctrl-C or SIGTERM, 1 when the line fails, 2 on a\n"
    "usage error.\n";

namespace {

enum : int {
    kDevice = 256,
    kRate,
    kDrop,
    kStart,
    kLocal,
    kNoCassette,
    kRecordInhibit,
    kUserBits,
    kFreeRun,
    kTape,
    kVersion
};

const option kLong[] = {
    {"device", required_argument, nullptr, kDevice},
    {"rate", required_argument, nullptr, kRate},
    {"drop", no_argument, nullptr, kDrop},
    {"start", required_argument, nullptr, kStart},
    {"local", no_argument, nullptr, kLocal},
    {"no-cassette", no_argument, nullptr, kNoCassette},
    {"record-inhibit", no_argument, nullptr, kRecordInhibit},
    {"user-bits", required_argument, nullptr, kUserBits},
    {"free-run", no_argument, nullptr, kFreeRun},
    {"tape", required_argument, nullptr, kTape},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

} // namespace

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine cl;
    DeckConfig& config = cl.config;
    std::string start, tapePath;
    auto usage_error = [&cl](std::string message) {
        cl.error = std::move(message);
        return cl;
    };
    std::string why;
    optind = 0;
    for (int c; (c = cli::next_option(argc, argv, "+hv", kLong, &why)) != -1;) {
        const std::string v = optarg ? optarg : "";
        switch (c) {
        case 'h': cl.help = true; return cl;
        case kVersion: cl.version = true; return cl;
        case kDevice:
            if (v.empty()) return usage_error("--device needs a path");
            cl.device = v;
            break;
        case kRate:
            if (v != "25" && v != "30") return usage_error("--rate must be 25 or 30");
            config.rate = v == "25" ? 25 : 30;
            break;
        case kStart: start = v; break;
        case kUserBits: {
            auto bits = user_bits_from_text(v);
            if (!bits) return usage_error("--user-bits needs 8 hex digits, as 12:34:56:78");
            config.userBits = *bits;
            break;
        }
        case kTape:
            if (v.empty()) return usage_error("--tape needs a file");
            tapePath = v;
            break;
        case kDrop: config.drop = true; break;
        case kLocal: config.local = true; break;
        case kNoCassette: config.noCassette = true; break;
        case kRecordInhibit: config.recordInhibit = true; break;
        case kFreeRun: config.freeRun = true; break;
        case 'v': cl.verbose = true; break;
        default: return usage_error(why);
        }
    }
    if (optind < argc)
        return usage_error("unexpected argument '" + std::string(argv[optind]) + "'");
    if (config.drop && config.rate == 25) return usage_error("--drop needs --rate 30");
    if (!tapePath.empty()) {
        std::string error;
        config.tapeFile = read_tape_file(tapePath, config.rate, &error);
        if (!config.tapeFile) return usage_error(error);
    }
    if (!start.empty() && config.tapeFile) {
        // A label on the cassette: where it is first recorded.
        auto tc = timecode::parse_label(start);
        if (!tc || !timecode::label_valid(*tc, config.rate, false))
            return usage_error("bad start timecode '" + start + "' (HH:MM:SS:FF)");
        config.startFrame = tape_frame_of_label(*config.tapeFile, *tc);
    } else if (!start.empty()) {
        auto tc = timecode::parse_label(start);
        if (!tc || !timecode::label_valid(*tc, config.rate, config.drop)) {
            return usage_error("bad start timecode '" + start + "' (HH:MM:SS:FF at " +
                               std::to_string(config.rate) +
                               (config.drop ? " drop-frame)" : " frames a second)"));
        }
        config.startFrame = timecode::label_to_frames(*tc, config.rate, config.drop);
    }
    return cl;
}

} // namespace deckemu
