// vdxhost with the real plug-in against decks that misbehave: a scripted deck
// on a pseudo-terminal (refuses, stays silent, hangs up, sends damaged time),
// and the emulator in the conditions a user meets (no cassette, local). Each
// run ends with its exact message and exit status.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <termios.h>
#include <unistd.h>
#include <memory>
#include <thread>

#include "program_runner.h"
#include "scripted_deck.h"
#include "video_clock.h"
#include "served_deck.h"

namespace {

using hosttest::Act;
using hosttest::Finished;
using hosttest::Frame;
using hosttest::Reply;
using hosttest::ScriptedDeck;

Reply answer(const Frame& command) {
    return {Act::Answer, hosttest::plain_answer(command)};
}

bool is_cue(const Frame& c) {
    return c.size() >= 2 && c[0] == 0x24 && c[1] == 0x31;
}

bool is_status_request(const Frame& c) {
    return c.size() >= 2 && c[0] == 0x61 && c[1] == 0x20;
}

bool is_time_request(const Frame& c) {
    return c.size() >= 2 && c[0] == 0x61 && c[1] == 0x0C;
}

// A flat JSON object of strings, numbers, null and arrays of strings.
std::map<std::string, std::string> parse_json_object(const std::string& text, bool* ok) {
    std::map<std::string, std::string> out;
    size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
    };
    auto string = [&](std::string* s) {
        if (i >= text.size() || text[i] != '"') return false;
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\') ++i;
            *s += text[i];
        }
        return i++ < text.size();
    };
    *ok = false;
    skip();
    if (i >= text.size() || text[i++] != '{') return out;
    for (;;) {
        skip();
        std::string key, value;
        if (!string(&key)) return out;
        skip();
        if (i >= text.size() || text[i++] != ':') return out;
        skip();
        if (i < text.size() && text[i] == '"') {
            if (!string(&value)) return out;
        } else if (i < text.size() && text[i] == '[') {
            size_t end = text.find(']', i);
            if (end == std::string::npos) return out;
            value = text.substr(i, end + 1 - i);
            i = end + 1;
        } else {
            size_t end = text.find_first_of(",}", i);
            if (end == std::string::npos) return out;
            value = text.substr(i, end - i);
            i = end;
        }
        out[key] = value;
        skip();
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        *ok = i < text.size() && text[i] == '}';
        return out;
    }
}

class Misbehaving : public ::testing::Test {
  protected:
    Finished vdxhost(const std::string& device, std::vector<std::string> args) {
        args.insert(args.begin(), {"--plugin", PLUGIN, "--device", device});
        Finished f = hosttest::run_program(VDXHOST, args, env());
        EXPECT_EQ(hosttest::sanitizer_report(f.err), "");
        return f;
    }
    hosttest::Env env() const { return {{"XDG_CONFIG_HOME", config.path}, {"DISPLAY", ""}}; }
    std::string config_dir() const { return config.path; }
    hosttest::TempDir config;
};

struct ScriptCase {
    const char* name;
    hosttest::Script script;
    std::vector<std::string> args;
    const char* says; // the whole of standard error, after "vdxhost: ", less the device
};

// Commands that fail before anything moves: one line each, exit 1, nothing on
// standard output (no "unknown mode", no made-up time).
TEST_F(Misbehaving, ADeckThatDoesNotGiveItsStatusFailsWithTheReason) {
    auto refuses = [](const Frame&) { return Reply{Act::Answer, {0x11, 0x12, 0x01}}; };
    auto noStatus = [](const Frame& c) {
        return is_status_request(c) ? Reply{Act::Silent, {}} : answer(c);
    };
    auto notBcd = [](const Frame& c) {
        return is_time_request(c) ? Reply{Act::Answer, {0x74, 0x04, 0x3F, 0x7F, 0x7F, 0x3F}}
                                  : answer(c);
    };
    auto allOnes = [](const Frame& c) {
        return is_time_request(c) ? Reply{Act::Answer, {0x74, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}}
                                  : answer(c);
    };
    const ScriptCase cases[] = {
        {"refuses everything", refuses, {"status"}, "refused the requests for its status"},
        {"refuses everything", refuses, {"play"}, "refused the requests for its status"},
        {"never answers the status request",
         noStatus,
         {"status"},
         "did not answer the status request"},
        {"never answers the status request",
         noStatus,
         {"goto", "01:00:10:00"},
         "did not answer the status request"},
        {"time digits not BCD",
         notBcd,
         {"status"},
         "sent only damaged time replies (bad checksums, or digits that are not BCD)"},
        {"time bytes all FF",
         allOnes,
         {"status"},
         "sent only damaged time replies (bad checksums, or digits that are not BCD)"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.args[0]);
        ScriptedDeck deck(c.script);
        ASSERT_FALSE(deck.path().empty());
        Finished f = vdxhost(deck.path(), c.args);
        EXPECT_EQ(f.status, 1) << f.err;
        EXPECT_EQ(f.out, "");
        EXPECT_EQ(f.err, "vdxhost: the deck on " + deck.path() + " " + c.says + "\n");
    }
}

TEST_F(Misbehaving, ADeckThatAcknowledgesButNeverMovesDidNotGetThere) {
    ScriptedDeck deck(answer);
    Finished f = vdxhost(deck.path(), {"goto", "01:00:10:00"});
    EXPECT_EQ(f.status, 1) << f.err;
    EXPECT_TRUE(deck.received(0x24, 0x31)) << "the cue went out";
    EXPECT_EQ(f.out, "stop 01:00:00:00\n");
    EXPECT_EQ(f.err, "vdxhost: goto 01:00:10:00: the deck did not get there; it holds at "
                     "01:00:00:00\n");
}

// Mid-locate the deck goes silent, or the line goes: noticed within about a
// second of the deck's last reply, not after the plug-in's own long waits.
TEST_F(Misbehaving, ADeckLostDuringALocateIsNoticedAtOnce) {
    struct Case {
        const char* name;
        Act after;
        const char* says;
    } cases[] = {
        {"silent", Act::Silent, "the deck on %s stopped answering during the locate"},
        {"hung up", Act::HangUp, "the line to the deck on %s was closed during the locate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> cued{false};
        ScriptedDeck deck([&](const Frame& command) {
            if (is_cue(command)) cued = true;
            return cued ? Reply{c.after, {}} : answer(command);
        });
        auto start = std::chrono::steady_clock::now();
        Finished f = vdxhost(deck.path(), {"locate", "01:00:10:00"});
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(cued);
        EXPECT_EQ(f.status, 1) << f.err;
        EXPECT_EQ(f.out, "");
        char says[256];
        std::snprintf(says, sizeof says, c.says, deck.path().c_str());
        EXPECT_EQ(f.err.rfind(std::string("vdxhost: ") + says + ", after ", 0), 0u) << f.err;
        EXPECT_EQ(hosttest::lines_of(f.err).size(), 1u) << f.err;
        // Liveness only, far inside the twenty seconds the plug-in's waits take.
        EXPECT_LT(took, std::chrono::seconds(12));
    }
}

// A record the cassette does not allow: refused, said so, exit 1, and the
// deck does not record.
TEST_F(Misbehaving, RecordOnAnInhibitedCassetteIsRefused) {
    deckemu::DeckConfig config;
    config.startFrame = 108000;
    config.recordInhibit = true;
    deckemu::ServedDeck served(config);
    Finished f = vdxhost(served.path(), {"record"});
    EXPECT_EQ(f.status, 1) << f.err;
    EXPECT_EQ(f.out, "stop 01:00:00:00  record inhibit\n");
    EXPECT_EQ(f.err, "vdxhost: the deck did not take record: the cassette does not allow "
                     "recording\n");
    EXPECT_NE(deckemu::deck_state(served.deck, timecode::now_ust()).motion,
              deckemu::Motion::Record);
}

// watch ends by itself once the line is gone, saying so, instead of polling a
// line nothing can reach.
TEST_F(Misbehaving, WatchEndsWhenTheLineIsClosed) {
    std::atomic<int> commands{0};
    ScriptedDeck deck([&](const Frame& command) {
        return ++commands > 60 ? Reply{Act::HangUp, {}} : answer(command);
    });
    Finished f = hosttest::run_program(
        VDXHOST, {"--plugin", PLUGIN, "--device", deck.path(), "watch"}, env(), 30000);
    EXPECT_EQ(hosttest::sanitizer_report(f.err), "");
    EXPECT_FALSE(f.timedOut);
    EXPECT_TRUE(deck.hungUp());
    EXPECT_EQ(f.status, 1) << f.err;
    EXPECT_EQ(f.err, "vdxhost: the line to the deck on " + deck.path() + " was closed\n");
}

// The emulator in the conditions a user meets: reported at once, in words,
// with the alert's text and exit 1.
TEST_F(Misbehaving, NoCassetteAndLocalAreReportedAsSuch) {
    struct Case {
        const char* name;
        bool local, noCassette;
        const char* line;
        const char* err;
    } cases[] = {
        {"no cassette", false, true, "stop --:--:--:--  no cassette\n",
         "Cannot complete command:\nNo media in machine.\n"
         "vdxhost: there is no cassette in the deck on %s\n"},
        {"local", true, false, "stop 01:00:00:00  local\n",
         "Video machine not responding:\nSwitch Local/Remote switch to 9-pin Remote.\n"
         "vdxhost: the deck on %s is in local mode (switch it to remote)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deckemu::DeckConfig config;
        config.startFrame = 108000;
        config.local = c.local;
        config.noCassette = c.noCassette;
        deckemu::ServedDeck served(config);
        auto start = std::chrono::steady_clock::now();
        Finished f = vdxhost(served.path(), {"status"});
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(f.status, 1) << f.err;
        EXPECT_EQ(f.out, c.line);
        char err[512];
        std::snprintf(err, sizeof err, c.err, served.path().c_str());
        EXPECT_EQ(f.err, err);
        // Liveness: not after the three seconds a silent deck is given.
        EXPECT_LT(took, std::chrono::seconds(3));
    }
}

// The line as it was: vdxhost sets the line up for the deck and gives it back
// with the settings it had.
TEST_F(Misbehaving, TheLinesSettingsAreTheSameBeforeAndAfter) {
    ScriptedDeck deck(answer);
    int fd = open(deck.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(fd, &before), 0);
    Finished f = vdxhost(deck.path(), {"status"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "stop 01:00:00:00\n");
    termios after{};
    ASSERT_EQ(tcgetattr(fd, &after), 0);
    close(fd);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

// Terminals that are no deck's line are refused before anything is opened or kept.
TEST_F(Misbehaving, TerminalsThatAreNotSerialLinesAreRefusedAndNeverStored) {
    struct Case {
        const char* path;
        const char* says;
    } cases[] = {
        {"/dev/ptmx", "the pseudo-terminal multiplexer, not a serial line"},
        {"/dev/tty", "the controlling terminal, not a serial line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Finished f = vdxhost(c.path, {"status"});
        EXPECT_EQ(f.status, 1) << f.err;
        EXPECT_EQ(f.err, std::string("vdxhost: cannot open ") + c.path + ": " + c.says + "\n");
        EXPECT_FALSE(hosttest::file_exists(config_dir() + "/vdxhost/TW_TickwellSGI.settings"));
    }
}

// A name with control characters reaches the terminal escaped, never raw.
TEST_F(Misbehaving, ControlCharactersInNamesAreEscaped) {
    std::string device = config_dir() + "/deck\x1b[2J\x07\\";
    Finished f = vdxhost(device, {"status"});
    EXPECT_EQ(f.status, 1) << f.err;
    EXPECT_EQ(f.err, "vdxhost: cannot open " + config_dir() +
                         "/deck\\x1B[2J\\x07\\\\: No such file or directory\n");
    for (char c : f.err + f.out) EXPECT_TRUE(c == '\n' || (unsigned char)c >= 0x20) << int(c);
}

// Every condition can be tried from vdxhost alone: the emulated deck takes them.
TEST_F(Misbehaving, TheEmulatedDeckTakesItsConditionsFromVdxhost) {
    // A 25-frame tape, to be started on its last frame.
    const std::string tape = config_dir() + "/short.tape";
    std::FILE* f = std::fopen(tape.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("segment 01:00:00:00 25\n", f);
    std::fclose(f);
    struct Case {
        std::string conditions;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {"--rate 25 --start 01:00:00:00", 0, "stop 01:00:00:00\n", ""},
        {"--start '00:10:00;00' --drop --record-inhibit", 0, "stop 00:10:00;00  record inhibit\n",
         ""},
        {"--no-cassette", 1, "stop --:--:--:--  no cassette\n", "there is no cassette"},
        {"--rate 25 --tape " + tape + " --start 01:00:00:24", 0, "stop 01:00:00:24  tape end\n",
         ""},
        {"--rate 24", 2, "", "the deck emulator refused the conditions given"},
        {"--start '01:00", 2, "", "--emulate-args has a quote left open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conditions);
        Finished f = hosttest::run_program(
            VDXHOST, {"--plugin", PLUGIN, "--emulate-args", c.conditions, "status"}, env());
        EXPECT_EQ(hosttest::sanitizer_report(f.err), "");
        EXPECT_EQ(f.status, c.status) << f.err;
        EXPECT_EQ(f.out, c.out);
        EXPECT_NE(f.err.find(c.err), std::string::npos) << f.err;
    }
    EXPECT_FALSE(hosttest::file_exists(config_dir() + "/vdxhost/TW_TickwellSGI.settings"))
        << "an emulated deck's line is never kept";
}

// ports --probe names what answers on each line: the emulator's device type,
// a silent line as silent; each line's settings are given back.
TEST_F(Misbehaving, PortsProbeNamesTheDeckOrWhyNot) {
    deckemu::DeckConfig thirty;
    deckemu::ServedDeck deck30(thirty);
    deckemu::DeckConfig twentyFive;
    twentyFive.rate = 25;
    deckemu::ServedDeck deck25(twentyFive);
    hosttest::Pty silent;
    termios before{};
    ASSERT_EQ(tcgetattr(silent.slave, &before), 0);
    Finished f = hosttest::run_program(
        VDXHOST, {"ports", "--probe", deck30.path(), deck25.path(), silent.path, "/dev/ptmx"},
        env());
    EXPECT_EQ(f.status, 1) << "a line named holds no deck";
    std::vector<std::string> lines = hosttest::lines_of(f.out);
    ASSERT_EQ(lines.size(), 4u) << f.out;
    EXPECT_EQ(lines[0], deck30.path() + "  a 9-pin deck, device type 20 25, 30 frames a second "
                                        "(29.97)");
    EXPECT_EQ(lines[1], deck25.path() + "  a 9-pin deck, device type 21 25, 25 frames a second");
    EXPECT_EQ(lines[2], silent.path + "  silent: no deck answers");
    EXPECT_EQ(lines[3], "/dev/ptmx  the pseudo-terminal multiplexer, not a serial line");
    termios after{};
    ASSERT_EQ(tcgetattr(silent.slave, &after), 0);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    // The emulator still answers the plug-in afterwards: the probe let its line go.
    EXPECT_EQ(vdxhost(deck30.path(), {"status"}).status, 0);
}

// Tracing: with -v (or TW_TICKWELL_TRACE for any host) the plug-in's and the
// serial library's traces go to standard error; the result alone to standard
// output. Without it, standard error stays empty.
TEST_F(Misbehaving, TracesGoToStandardErrorOnlyWhenAskedFor) {
    deckemu::DeckConfig config;
    config.startFrame = 108000;
    deckemu::ServedDeck served(config);
    struct Case {
        std::vector<std::string> options;
        hosttest::Env extra;
        bool plugin, serial;
    } cases[] = {
        {{}, {}, false, false},
        {{"-v"}, {}, true, true},
        {{}, {{"TW_TICKWELL_TRACE", "1"}}, true, false},
        {{}, {{"TW_TICKWELL_TRACE", "2"}}, true, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--plugin", PLUGIN, "--device", served.path(), "status"});
        hosttest::Env e = env();
        e.insert(c.extra.begin(), c.extra.end());
        Finished f = hosttest::run_program(VDXHOST, args, e);
        SCOPED_TRACE(f.err.substr(0, 400));
        EXPECT_EQ(f.status, 0);
        EXPECT_EQ(f.out, "stop 01:00:00:00\n");
        EXPECT_EQ(f.err.find("case dsRestart:") != std::string::npos, c.plugin);
        EXPECT_EQ(f.err.find("tserialio: ") != std::string::npos, c.serial);
        if (!c.plugin && !c.serial) {
            EXPECT_EQ(f.err, "");
        }
    }
}

// watch --json: one object per report, every one of them parsed.
TEST_F(Misbehaving, WatchJsonPrintsOneObjectPerReport) {
    deckemu::DeckConfig config;
    config.startFrame = 108000;
    deckemu::ServedDeck served(config);
    hosttest::Process p = hosttest::start_program(
        VDXHOST, {"--plugin", PLUGIN, "--device", served.path(), "watch", "--json"}, env());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(p.pid, SIGINT);
    Finished f = hosttest::finish(p);
    EXPECT_EQ(hosttest::sanitizer_report(f.err), "");
    EXPECT_EQ(f.status, 0) << f.err;
    std::vector<std::string> lines = hosttest::lines_of(f.out);
    EXPECT_GT(lines.size(), 10u) << "a report a field";
    long long lastField = -1;
    for (const std::string& line : lines) {
        bool ok = false;
        auto o = parse_json_object(line, &ok);
        ASSERT_TRUE(ok) << line;
        EXPECT_EQ(o["mode"], "stop") << line;
        EXPECT_EQ(o["timecode"], "01:00:00:00") << line;
        EXPECT_EQ(o["conditions"], "[]") << line;
        lastField = std::stoll(o["field"]);
    }
    EXPECT_GE(lastField, 0);
}

TEST_F(Misbehaving, StatusJsonIsOneObjectWithEveryField) {
    deckemu::DeckConfig config;
    config.startFrame = 108000; // 01:00:00:00 at 30 frames
    config.recordInhibit = true;
    deckemu::ServedDeck served(config);
    Finished f = vdxhost(served.path(), {"status", "--json"});
    ASSERT_EQ(f.status, 0) << f.err;
    ASSERT_EQ(hosttest::lines_of(f.out).size(), 1u) << f.out;
    bool ok = false;
    auto o = parse_json_object(f.out, &ok);
    ASSERT_TRUE(ok) << f.out;
    EXPECT_EQ(o["mode"], "stop");
    EXPECT_EQ(o["timecode"], "01:00:00:00");
    EXPECT_EQ(o["frames"], "108000");
    EXPECT_EQ(o["conditions"], "[\"record inhibit\"]");
    EXPECT_GT(std::stoll(o["ust"]), 0);
    EXPECT_GE(std::stoll(o["field"]), 0);
}

// A calibration stored as an integer (a hand-edited file): the plug-in never
// reads it as a text; one line says it is ignored, and the command runs.
TEST_F(Misbehaving, AnIntegerCalibrationInTheSettingsIsIgnoredWithALine) {
    deckemu::DeckConfig config;
    config.startFrame = 108000;
    deckemu::ServedDeck served(config);
    std::string dir = config_dir() + "/vdxhost";
    std::string mk = "mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(mk.c_str()), 0);
    hosttest::write_file(dir + "/TW_TickwellSGI.settings",
                         "1 integer 1\n2 text " + served.path() + "\n3 integer 5\n");
    Finished f = hosttest::run_program(VDXHOST, {"--plugin", PLUGIN, "status"}, env());
    EXPECT_EQ(hosttest::sanitizer_report(f.err), "");
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "stop 01:00:00:00\n");
    EXPECT_NE(f.err.find("key 3 holds an integer where text is stored; ignored"), std::string::npos)
        << f.err;
}

} // namespace
