// The vdxhost program with a stand-in plug-in that records every call: the
// command line, the device and its settings, the clock samples, the commands
// sent, Ctrl-C, and the dialog parent.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

#include "video_clock.h"
#include "program_runner.h"

namespace {

using hosttest::Env;
using hosttest::Finished;

// One call the stand-in recorded.
struct Call {
    long long sel = -1, cmd = -1, mode = 0, tc = 0, rate = 0, fmt = 0, pre = 0, ust = 0, msc = 0,
              now = 0;
    std::string device, parent, line;
};

std::vector<Call> calls_in(const std::string& log) {
    std::vector<Call> calls;
    for (const std::string& line : hosttest::lines_of(log)) {
        if (line.rfind("sel=", 0) != 0) continue;
        Call c;
        c.line = line;
        std::stringstream words(line);
        std::string w;
        while (words >> w) {
            size_t eq = w.find('=');
            if (eq == std::string::npos) continue;
            std::string k = w.substr(0, eq), v = w.substr(eq + 1);
            long long* slots[] = {&c.sel, &c.cmd, &c.mode, &c.tc,  &c.rate,
                                  &c.fmt, &c.pre, &c.ust,  &c.msc, &c.now};
            const char* names[] = {"sel", "cmd", "mode", "tc",  "rate",
                                   "fmt", "pre", "ust",  "msc", "now"};
            for (int i = 0; i < 10; ++i)
                if (k == names[i]) *slots[i] = std::atoll(v.c_str());
            if (k == "device") c.device = v;
            if (k == "parent") c.parent = v;
        }
        calls.push_back(c);
    }
    return calls;
}

class Vdxhost : public ::testing::Test {
  protected:
    Env env() const {
        return {{"XDG_CONFIG_HOME", config.path}, {"VDXSTUB_LOG", log}, {"DISPLAY", ""}};
    }
    Finished run(std::vector<std::string> args, Env extra = {}) {
        Env e = env();
        for (auto& [k, v] : extra) e[k] = v;
        args.insert(args.begin(), {"--plugin", STUB_PLUGIN});
        return hosttest::run_program(VDXHOST, args, e);
    }
    hosttest::Process start(std::vector<std::string> args, Env extra = {}) {
        Env e = env();
        for (auto& [k, v] : extra) e[k] = v;
        args.insert(args.begin(), {"--plugin", STUB_PLUGIN});
        return hosttest::start_program(VDXHOST, args, e);
    }
    std::vector<Call> calls() const { return calls_in(hosttest::read_file(log)); }
    std::vector<Call> commands(long long cmd) const {
        std::vector<Call> out;
        for (const Call& c : calls())
            if (c.sel == 2 && c.cmd == cmd) out.push_back(c);
        return out;
    }
    std::string settings() const {
        return hosttest::read_file(config.path + "/vdxhost/stub_plugin.settings");
    }
    void clear_log() { hosttest::write_file(log, ""); }

    hosttest::TempDir config;
    hosttest::TempDir scratch;
    std::string log = scratch.path + "/calls.log";
    hosttest::Pty line;
};

TEST_F(Vdxhost, UsageErrorsExitWithTwoAndNameTheFault) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{}, "no command"},
        {{"fly"}, "unknown command 'fly'"},
        {{"shuttle", "fast"}, "shuttle needs a whole speed"},
        {{"goto", "1:2:3"}, "not a timecode"},
        {{"--bogus", "status"}, "unrecognized option '--bogus'"},
        {{"--plug", "x.so", "status"}, "unrecognized option '--plug'"},
    };
    for (const Case& c : cases) {
        Finished f = hosttest::run_program(VDXHOST, c.args, env());
        EXPECT_EQ(f.status, 2) << c.says;
        // One line, then where to read more.
        EXPECT_EQ(f.err.rfind("vdxhost: ", 0), 0u) << f.err;
        EXPECT_NE(f.err.find(c.says), std::string::npos) << f.err;
        EXPECT_TRUE(f.err.ends_with("\nTry 'vdxhost --help' for more information.\n")) << f.err;
        EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 2) << f.err;
        EXPECT_TRUE(f.out.empty()) << f.out;
    }
    Finished help = hosttest::run_program(VDXHOST, {"--help"}, env());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("locate TC [--preroll S]"), std::string::npos) << help.out;
    Finished version = hosttest::run_program(VDXHOST, {"--version"}, env());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vdxhost (Vendalo SGI tools) 1.0\n");
    EXPECT_FALSE(hosttest::file_exists(log)); // nothing was loaded
}

TEST_F(Vdxhost, ADeviceThatCannotBeOpenedIsNamedWithTheReason) {
    struct Case {
        std::string device;
        const char* reason;
    };
    const Case cases[] = {
        {scratch.path + "/no-such-tty", "No such file or directory"},
        {"/dev/null", "not a serial line"},
        {scratch.path, "Is a directory"},
    };
    for (const Case& c : cases) {
        Finished f = run({"--device", c.device, "status"});
        EXPECT_EQ(f.status, 1) << c.device;
        EXPECT_NE(f.err.find("cannot open " + c.device + ": " + c.reason), std::string::npos)
            << f.err;
    }
    // None of them was remembered.
    EXPECT_FALSE(hosttest::file_exists(config.path + "/vdxhost/stub_plugin.settings"));
    Finished f = run({"--plugin", scratch.path + "/none.so", "status"});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("cannot load the plug-in " + scratch.path + "/none.so"), std::string::npos)
        << f.err;
}

TEST_F(Vdxhost, TheDeviceIsKeptAsAnAbsolutePathThePlugInCanTake) {
    // Typed relative to the working folder, kept whole: a later run starts elsewhere.
    ASSERT_EQ(line.path.rfind("/dev/", 0), 0u);
    Finished f = hosttest::run_program(
        VDXHOST, {"--plugin", STUB_PLUGIN, "--device", line.path.substr(5), "status"}, env(), 60000,
        "/dev");
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(calls().front().device, line.path);
    EXPECT_NE(settings().find("2 text " + line.path + "\n"), std::string::npos) << settings();

    // The plug-in takes 63 characters of a path: a longer one is refused before
    // anything is loaded, and the device kept stays.
    ASSERT_LT(scratch.path.size(), 40u);
    std::string longest = scratch.path + "/" + std::string(62 - scratch.path.size(), 'x');
    ASSERT_EQ(longest.size(), 63u);
    ASSERT_EQ(symlink(line.path.c_str(), longest.c_str()), 0);
    std::string tooLong = longest + "y";
    ASSERT_EQ(symlink(line.path.c_str(), tooLong.c_str()), 0);
    clear_log();
    f = run({"--device", tooLong, "status"});
    EXPECT_EQ(f.status, 2);
    EXPECT_NE(f.err.find(tooLong + " is longer than the 63 characters"), std::string::npos)
        << f.err;
    EXPECT_TRUE(calls().empty());
    EXPECT_NE(settings().find("2 text " + line.path + "\n"), std::string::npos) << settings();

    f = run({"--device", longest, "status"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(calls().front().device, longest);
}

TEST_F(Vdxhost, StatusPrintsModeAndTimecodeWithASemicolonWhenDropFrame) {
    struct Case {
        Env deck;
        const char* line;
    };
    const Case cases[] = {
        {{{"VDXSTUB_TC", "108000"}}, "stop 01:00:00:00\n"},
        {{{"VDXSTUB_DROP", "1"}, {"VDXSTUB_TC", "1800"}, {"VDXSTUB_MODE", "1"}},
         "play 00:01:00;02\n"},
        {{{"VDXSTUB_RATE", "25"}, {"VDXSTUB_TC", "89999"}, {"VDXSTUB_MODE", "4"}},
         "still 00:59:59:24\n"},
        {{{"VDXSTUB_MODE", "10"}, {"VDXSTUB_TC", "0"}}, "reverse (shuttle) 00:00:00:00\n"},
    };
    for (const Case& c : cases) {
        Finished f = run({"--device", line.path, "status"}, c.deck);
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(f.out, c.line);
    }
}

TEST_F(Vdxhost, CallsRunRestartStatusCleanupWithHouseSyncSamplesAtTheDecksRate) {
    Finished f = run({"--device", line.path, "status"}, {{"VDXSTUB_RATE", "25"}});
    ASSERT_EQ(f.status, 0) << f.err;
    std::vector<Call> cs = calls();
    ASSERT_GE(cs.size(), 6u);
    EXPECT_EQ(cs.front().sel, 4);
    EXPECT_EQ(cs.front().device, line.path);
    EXPECT_EQ(cs.front().ust, 0); // no sample before the deck's rate is known
    EXPECT_EQ(cs.back().sel, 3);
    int clocked = 0;
    for (size_t i = 1; i + 1 < cs.size(); ++i) {
        const Call& c = cs[i];
        EXPECT_EQ(c.sel, 2) << c.line;
        EXPECT_EQ(c.cmd, 1) << c.line;
        if (c.msc == 0) {
            EXPECT_EQ(clocked, 0) << "an unclocked call after clocked ones: " << c.line;
            continue;
        }
        // Field n starts at n x 20 ms; the sample names the field the call is made in.
        ++clocked;
        EXPECT_EQ(c.ust, timecode::field_start_ust(25, c.msc)) << c.line;
        EXPECT_EQ(c.msc, c.ust / 20'000'000) << c.line;
        EXPECT_LE(c.ust, c.now) << c.line;
        EXPECT_LT(c.now - c.ust, 200'000'000) << c.line; // the sample is fresh
    }
    EXPECT_GE(clocked, 4);
}

TEST_F(Vdxhost, TheDeviceGivenIsStoredAndUsedByTheNextRun) {
    ASSERT_EQ(run({"--device", line.path, "status"}).status, 0);
    EXPECT_NE(settings().find("2 text " + line.path + "\n"), std::string::npos) << settings();
    clear_log();
    Finished f = run({"status"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(calls().front().device, line.path);
    EXPECT_EQ(f.err, ""); // no emulator
}

TEST_F(Vdxhost, WithoutADeviceItEmulatesOneAndNeverStoresItsPath) {
    Finished f = run({"status"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.err.find("no device set up; using an emulated deck on /dev/pts/"),
              std::string::npos)
        << f.err;
    std::string emulated = calls().front().device;
    EXPECT_EQ(emulated.rfind("/dev/pts/", 0), 0u) << emulated;
    EXPECT_EQ(settings().find(emulated), std::string::npos) << settings();

    // --emulate keeps a stored device stored.
    ASSERT_EQ(run({"--device", line.path, "status"}).status, 0);
    clear_log();
    f = run({"--emulate", "status"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.err.find("using an emulated deck on"), std::string::npos) << f.err;
    EXPECT_NE(calls().front().device, line.path);
    EXPECT_NE(settings().find("2 text " + line.path + "\n"), std::string::npos) << settings();
}

// The process `parent` started under the name `comm`, or -1.
pid_t child_named(pid_t parent, const std::string& comm) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string stat = hosttest::read_file(entry.path().string() + "/stat");
        size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        if (ppid == parent && stat.substr(open + 1, close - open - 1) == comm)
            return pid_t(std::atoi(stat.c_str()));
    }
    return -1;
}

// Ended: reaped, or a zombie waiting for whoever inherited it.
bool ended(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        std::string stat = hosttest::read_file("/proc/" + std::to_string(pid) + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos || stat[close + 2] == 'Z') return true;
        usleep(10'000);
    }
    return false;
}

TEST_F(Vdxhost, TheEmulatedDeckEndsWithTheRunHoweverTheRunEnds) {
    for (int sig : {SIGINT, SIGTERM, SIGKILL}) {
        clear_log();
        hosttest::Process p = start({"--emulate", "watch"});
        ASSERT_TRUE(hosttest::wait_for_text(log, "cmd=1"));
        pid_t emulator = child_named(p.pid, "deckemu");
        ASSERT_GT(emulator, 0) << "signal " << sig;
        kill(p.pid, sig);
        Finished f = hosttest::finish(p);
        EXPECT_FALSE(f.timedOut);
        EXPECT_TRUE(ended(emulator)) << "signal " << sig << ": deckemu " << emulator << " runs on";
    }
}

TEST_F(Vdxhost, ADamagedSettingsFileIsReportedAndReplaced) {
    std::string dir = config.path + "/vdxhost";
    std::filesystem::create_directories(dir);
    hosttest::write_file(dir + "/stub_plugin.settings", "2 text /dev/tty");
    Finished f = run({"--device", line.path, "status"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.err.find("ignoring damaged settings"), std::string::npos) << f.err;
    EXPECT_NE(f.err.find("kept as " + dir + "/stub_plugin.settings.bad"), std::string::npos)
        << f.err;
    EXPECT_EQ(hosttest::read_file(dir + "/stub_plugin.settings.bad"), "2 text /dev/tty");
    EXPECT_NE(settings().find("2 text " + line.path + "\n"), std::string::npos) << settings();
}

// A settings "file" that would block the run or never end is refused at once,
// with one line, and left as it is.
TEST_F(Vdxhost, ASettingsFileThatIsNoRegularFileIsRefusedAndLeftAlone) {
    std::string dir = config.path + "/vdxhost";
    std::string path = dir + "/stub_plugin.settings";
    struct Case {
        const char* what;
        bool fifo;
    } cases[] = {{"a FIFO", true}, {"a link to /dev/zero", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        if (c.fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        Finished f = run({"--device", line.path, "status"});
        EXPECT_FALSE(f.timedOut);
        EXPECT_EQ(f.status, 0) << f.err;
        EXPECT_EQ(f.err, "vdxhost: settings not used and left as they are (" + path +
                             ": not a regular file)\n");
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(c.fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
    }
}

TEST_F(Vdxhost, ASilentDeckIsNamedAndTheLineStillReleased) {
    Finished f = run({"--device", line.path, "play"}, {{"VDXSTUB_SILENT", "1"}});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("no answer from the deck on " + line.path), std::string::npos) << f.err;
    EXPECT_TRUE(commands(2).empty()); // nothing sent to a deck that does not answer
    EXPECT_EQ(calls().back().sel, 3);
}

TEST_F(Vdxhost, TransportCommandsSendTheirModesAndPrintWhereTheDeckIs) {
    struct Case {
        std::vector<std::string> args;
        long long cmd, mode;
        const char* printed;
    };
    const Case cases[] = {
        {{"play"}, 2, 1, "play 01:00:00:00\n"},
        {{"stop"}, 2, 0, "stop 01:00:00:00\n"},
        {{"still"}, 2, 4, "still 01:00:00:00\n"},
        {{"ff"}, 2, 5, "fast forward 01:00:00:00\n"},
        {{"rew"}, 2, 6, "rewind 01:00:00:00\n"},
        {{"record"}, 2, 7, "record 01:00:00:00\n"},
        {{"step"}, 2, 9, "still 01:00:00:00\n"},
        {{"back"}, 2, 10, "still 01:00:00:00\n"},
        {{"shuttle", "-50"}, 5, -50, "reverse (shuttle) 01:00:00:00\n"},
        {{"shuttle", "120"}, 5, 120, "forward (shuttle) 01:00:00:00\n"},
    };
    for (const Case& c : cases) {
        clear_log();
        std::vector<std::string> args = {"--device", line.path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Finished f = run(args);
        EXPECT_EQ(f.status, 0) << c.args[0] << ": " << f.err;
        EXPECT_EQ(f.out, c.printed) << c.args[0];
        std::vector<Call> sent = commands(c.cmd);
        ASSERT_EQ(sent.size(), 1u) << c.args[0];
        EXPECT_EQ(sent[0].mode, c.mode) << c.args[0];
        EXPECT_GT(sent[0].msc, 0) << "commands carry a clock sample";
    }
}

TEST_F(Vdxhost, ACommandTheDeckRefusesWithAnAlertEndsNonZero) {
    Finished f = run({"--device", line.path, "play"}, {{"VDXSTUB_ALERT", "1"}});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("Switch Local/Remote switch to 9-pin Remote."), std::string::npos)
        << f.err;
    EXPECT_NE(f.err.find("the deck did not take play"), std::string::npos) << f.err;
}

// A plug-in without a scan mode: the scan reads the status reports alone and
// says what it could not see.
TEST_F(Vdxhost, ScanWithoutAScanModeReadsTheReportsAndSaysSo) {
    std::string dir = scratch.path + "/report";
    Finished f = run({"--device", line.path, "scan", "--from", "01:00:00:00", "--report", dir},
                     {{"VDXSTUB_RUN_TO", "108060"}}); // two seconds at 30
    ASSERT_EQ(f.status, 0) << f.err;
    std::string report = hosttest::read_file(dir + "/report.txt");
    EXPECT_NE(report.find("Note: the plug-in has no scan mode"), std::string::npos) << report;
    EXPECT_NE(report.find("blank tape and user bits could not be seen"), std::string::npos);
    EXPECT_NE(report.find("Breaks (0):"), std::string::npos) << report;
    std::vector<std::string> rows = hosttest::lines_of(hosttest::read_file(dir + "/frames.csv"));
    ASSERT_GE(rows.size(), 60u);
    EXPECT_EQ(rows[0], "ust,field,timecode,frames,mode");
    hosttest::WatchRow first, last;
    ASSERT_TRUE(hosttest::parse_watch_row(rows[1], &first));
    ASSERT_TRUE(hosttest::parse_watch_row(rows.back(), &last));
    EXPECT_EQ(first.timecode.substr(0, 8), "01:00:00");
    EXPECT_EQ(last.mode, "play");
    EXPECT_EQ(hosttest::read_file(dir + "/breaks.csv").find('\n'),
              hosttest::read_file(dir + "/breaks.csv").size() - 1)
        << "the header alone";
}

TEST_F(Vdxhost, ScanOptionsBelongToScan) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"scan"}, "scan needs --report DIR"},
        {{"status", "--report", "x"}, "--from, --to, --for and --report belong to scan"},
        {{"scan", "--report", "x", "--to", "01:00:00:00", "--for", "3"},
         "--to and --for exclude each other"},
        {{"scan", "--report", "x", "--from", "later"}, "'later' is not a timecode"},
        {{"scan", "--report", "x", "--for", "0"}, "--for needs whole seconds"},
    };
    for (const Case& c : cases) {
        Finished f = run(c.args);
        EXPECT_EQ(f.status, 2) << c.message;
        EXPECT_NE(f.err.find(c.message), std::string::npos) << f.err;
    }
}

TEST_F(Vdxhost, GotoReadsTheTypedLabelAtTheDecksRateAndDropFrameMode) {
    struct Case {
        Env deck;
        const char* typed;
        long long frames;
        const char* printed;
    };
    const Case cases[] = {
        {{{"VDXSTUB_DROP", "1"}}, "01:10:00;00", 125874, "still 01:10:00;00\n"},
        {{{"VDXSTUB_DROP", "1"}}, "01:10:00:00", 125874, "still 01:10:00;00\n"},
        {{{"VDXSTUB_DROP", "1"}}, "01:10:00.00", 125874, "still 01:10:00;00\n"},
        {{}, "01:00:10:00", 108300, "still 01:00:10:00\n"},
        {{{"VDXSTUB_RATE", "25"}}, "01:00:00:00", 90000, "still 01:00:00:00\n"},
    };
    for (const Case& c : cases) {
        clear_log();
        Finished f = run({"--device", line.path, "goto", c.typed}, c.deck);
        EXPECT_EQ(f.status, 0) << c.typed << ": " << f.err;
        EXPECT_EQ(f.out, c.printed) << c.typed;
        std::vector<Call> sent = commands(3);
        ASSERT_EQ(sent.size(), 1u) << c.typed;
        EXPECT_EQ(sent[0].tc, c.frames) << c.typed;
    }
}

TEST_F(Vdxhost, GotoRefusesALabelTheDeckDoesNotHaveWithoutSendingIt) {
    struct Case {
        Env deck;
        const char* typed;
    };
    const Case cases[] = {
        {{{"VDXSTUB_DROP", "1"}}, "00:01:00;00"},
        {{}, "00:00:00:30"},
        {{{"VDXSTUB_RATE", "25"}}, "00:00:00:25"},
    };
    for (const Case& c : cases) {
        clear_log();
        Finished f = run({"--device", line.path, "goto", c.typed}, c.deck);
        EXPECT_EQ(f.status, 2) << c.typed;
        EXPECT_NE(f.err.find("there is no frame"), std::string::npos) << f.err;
        EXPECT_TRUE(commands(3).empty()) << c.typed;
        EXPECT_EQ(calls().back().sel, 3) << c.typed;
    }
}

TEST_F(Vdxhost, LocateReportsWhereThePlayStartedOrWhyItFailed) {
    Finished f = run({"--device", line.path, "locate", "01:10:00;00"}, {{"VDXSTUB_DROP", "1"}});
    ASSERT_EQ(f.status, 0) << f.err;
    std::vector<std::string> out = hosttest::lines_of(f.out);
    ASSERT_EQ(out.size(), 2u) << f.out;
    EXPECT_EQ(out[0].rfind("playing from 01:09:55;00, ", 0), 0u) << out[0];
    EXPECT_EQ(out[0].substr(out[0].size() - 2), " s") << out[0];
    EXPECT_EQ(out[1], "play 01:10:00;00");
    std::vector<Call> sent = commands(4);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].tc, 125874);
    EXPECT_EQ(sent[0].pre, 5);

    struct Case {
        const char* result;
        std::vector<std::string> extra;
        const char* says;
    };
    const Case cases[] = {
        {"-1", {"--preroll", "2"}, "the preroll must be at least 3 seconds"},
        {"930", {}, "local mode"},
        {"932", {}, "did not move"},
        {"900", {}, "did not answer"},
    };
    for (const Case& c : cases) {
        clear_log();
        std::vector<std::string> args = {"--device", line.path, "locate", "00:00:01:00"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        f = run(args, {{"VDXSTUB_LOCATE", c.result}});
        EXPECT_EQ(f.status, 1) << c.result;
        EXPECT_NE(f.err.find(c.says), std::string::npos) << f.err;
    }
    EXPECT_EQ(commands(4).at(0).pre, 5);
}

TEST_F(Vdxhost, CtrlCCancelsTheWaitAndTheLineIsReleased) {
    hosttest::Process p =
        start({"--device", line.path, "locate", "01:00:00:00"}, {{"VDXSTUB_WAIT", "60000"}});
    ASSERT_TRUE(hosttest::wait_for_text(log, "cmd=4"));
    kill(p.pid, SIGINT);
    Finished f = hosttest::finish(p);
    EXPECT_EQ(f.status, 130) << f.err;
    EXPECT_FALSE(f.timedOut);
    EXPECT_NE(hosttest::read_file(log).find("locate cancelled"), std::string::npos);
    EXPECT_NE(f.err.find("cancelled"), std::string::npos) << f.err;
    EXPECT_EQ(calls().back().sel, 3);
}

TEST_F(Vdxhost, ASecondCtrlCEndsTheProgram) {
    // A plug-in that does not listen: the program ends after a grace period.
    hosttest::Process p = start({"--device", line.path, "locate", "01:00:00:00"},
                                {{"VDXSTUB_WAIT", "60000"}, {"VDXSTUB_DEAF", "1"}});
    ASSERT_TRUE(hosttest::wait_for_text(log, "cmd=4"));
    kill(p.pid, SIGINT);
    usleep(100'000);
    kill(p.pid, SIGINT);
    Finished f = hosttest::finish(p, 30000);
    EXPECT_FALSE(f.timedOut);
    EXPECT_EQ(f.status, 130) << f.err;

    // Watching, the first Ctrl-C ends the watch normally.
    clear_log();
    p = start({"--device", line.path, "watch"});
    ASSERT_TRUE(hosttest::wait_for_text(log, "cmd=1"));
    usleep(300'000);
    kill(p.pid, SIGINT);
    f = hosttest::finish(p);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(calls().back().sel, 3);
}

TEST_F(Vdxhost, CtrlCBeforeTheCommandLeftSendsNothingAndEndsTheRun) {
    // While the host waits for the deck's news before a command, Ctrl-C ends the
    // wait: nothing is sent, nothing made up is printed, the deck is not called silent.
    for (const char* command : {"play", "status", "goto"}) {
        clear_log();
        std::vector<std::string> args = {"--device", line.path, command};
        if (std::string(command) == "goto") args.push_back("01:00:00:00");
        hosttest::Process p = start(args, {{"VDXSTUB_STALE", "1"}});
        ASSERT_TRUE(hosttest::wait_for_text(log, "cmd=1 "));
        usleep(300'000); // well inside the three seconds the host would wait
        kill(p.pid, SIGINT);
        Finished f = hosttest::finish(p);
        EXPECT_EQ(f.status, 130) << command << ": " << f.err;
        EXPECT_EQ(f.out, "") << command;
        EXPECT_EQ(f.err.find("no answer"), std::string::npos) << f.err;
        EXPECT_TRUE(commands(2).empty()) << command;
        EXPECT_TRUE(commands(3).empty()) << command;
        EXPECT_EQ(calls().back().sel, 3) << command;
    }
}

TEST_F(Vdxhost, EndedDuringALocateItSaysOnlyWhatHappened) {
    // SIGTERM, like a second Ctrl-C: the locate is cancelled and the run ends; the
    // deck is not reported silent because no status was waited for.
    hosttest::Process p =
        start({"--device", line.path, "locate", "01:00:00:00"}, {{"VDXSTUB_WAIT", "60000"}});
    ASSERT_TRUE(hosttest::wait_for_text(log, "cmd=4"));
    kill(p.pid, SIGTERM);
    Finished f = hosttest::finish(p);
    EXPECT_FALSE(f.timedOut);
    EXPECT_EQ(f.status, 130) << f.err;
    EXPECT_NE(f.err.find("cancelled"), std::string::npos) << f.err;
    EXPECT_EQ(f.err.find("no answer"), std::string::npos) << f.err;
    EXPECT_EQ(calls().back().sel, 3);
}

TEST_F(Vdxhost, WatchLogsOneCsvRowPerReport) {
    std::string csv = scratch.path + "/pass.csv";
    hosttest::Process p =
        start({"--device", line.path, "watch", "--log", csv},
              {{"VDXSTUB_DROP", "1"}, {"VDXSTUB_TC", "1800"}, {"VDXSTUB_MODE", "1"}});
    ASSERT_TRUE(hosttest::wait_for_text(log, "cmd=1"));
    usleep(700'000);
    kill(p.pid, SIGINT);
    Finished f = hosttest::finish(p);
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.out.find("play              00:01:00;02  field "), std::string::npos) << f.out;

    std::vector<std::string> rows = hosttest::lines_of(hosttest::read_file(csv));
    ASSERT_GE(rows.size(), 10u);
    EXPECT_EQ(rows[0], "ust,field,timecode,frames,mode");
    long long lastField = 0;
    std::vector<long long> fields;
    for (size_t i = 1; i < rows.size(); ++i) {
        hosttest::WatchRow row;
        ASSERT_TRUE(hosttest::parse_watch_row(rows[i], &row)) << rows[i];
        EXPECT_EQ(row.timecode, "00:01:00;02");
        EXPECT_EQ(row.frames, 1800);
        EXPECT_EQ(row.mode, "play");
        EXPECT_GT(row.field, lastField) << "one report per field: " << rows[i];
        lastField = row.field;
        fields.push_back(row.field);
    }
    // Each row is a report of the stand-in's, made with the field the host gave it.
    std::set<long long> polled;
    for (const Call& c : commands(1)) polled.insert(c.msc);
    for (long long field : fields) EXPECT_EQ(polled.count(field), 1u) << field;
}

TEST_F(Vdxhost, WatchOnATerminalRewritesOneLiveLine) {
    Env e = env();
    e["VDXSTUB_DROP"] = "1";
    e["VDXSTUB_TC"] = "1800";
    e["VDXSTUB_MODE"] = "1";
    hosttest::Process p = hosttest::start_program_on_terminal(
        VDXHOST, {"--plugin", STUB_PLUGIN, "--device", line.path, "watch"}, e);
    ASSERT_TRUE(hosttest::wait_for_text(log, "cmd=1"));
    usleep(700'000);
    kill(p.pid, SIGINT);
    Finished f = hosttest::finish(p);
    ASSERT_EQ(f.status, 0) << f.err;
    // Each report goes back to the start of the line and clears what is left of it;
    // the line is ended once, when the watch ends.
    const std::string report = "\rplay              00:01:00;02  field ";
    size_t first = f.out.find(report);
    ASSERT_NE(first, std::string::npos) << f.out;
    EXPECT_NE(f.out.find(report, first + 1), std::string::npos) << f.out;
    EXPECT_NE(f.out.find("\033[K"), std::string::npos) << f.out;
    EXPECT_EQ(std::count(f.out.begin(), f.out.end(), '\n'), 1) << f.out;
    EXPECT_EQ(f.out.back(), '\n');
}

TEST_F(Vdxhost, NoDialogParentWithoutGui) {
    ASSERT_EQ(run({"--device", line.path, "status"}).status, 0);
    EXPECT_EQ(calls().front().parent, "none");
}

TEST_F(Vdxhost, FeaturesNeedsNoLineAndStoresNothing) {
    Finished f = run({"features"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "plug-in   Stub Deck (Stub Works)\nversion   0x10009\nfeatures  0x1000FFE8\n");
    EXPECT_FALSE(hosttest::file_exists(config.path + "/vdxhost/stub_plugin.settings"));
    EXPECT_EQ(calls().back().sel, 3);
}

TEST_F(Vdxhost, SetupWithoutADisplaySaysSo) {
    Finished f = run({"setup"});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("X display"), std::string::npos) << f.err;
    EXPECT_TRUE(commands(1).empty());
}

class VdxhostOnDisplay : public Vdxhost {
  protected:
    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        if (!d || !*d) GTEST_SKIP() << "no X display";
        display = d;
    }
    std::string display;
};

TEST_F(VdxhostOnDisplay, GuiGivesARealisedUnmappedShellAsDialogParent) {
    ASSERT_EQ(run({"--gui", "--device", line.path, "status"}, {{"DISPLAY", display}}).status, 0);
    EXPECT_EQ(calls().front().parent, "shell");
}

TEST_F(VdxhostOnDisplay, ARefusedCommandPointsAtTheAlertOnTheDisplay) {
    Finished f = run({"--gui", "--device", line.path, "play"},
                     {{"DISPLAY", display}, {"VDXSTUB_ALERT", "1"}});
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("the deck did not take play (see the alert)"), std::string::npos) << f.err;
}

TEST_F(VdxhostOnDisplay, WhatSetupStoresIsUsedByTheNextCommand) {
    Finished f = run({"setup"}, {{"DISPLAY", display}, {"VDXSTUB_SETUP_DEVICE", line.path}});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_NE(hosttest::read_file(log).find("setup parent=realized,unmapped"), std::string::npos)
        << hosttest::read_file(log);
    clear_log();
    f = run({"status"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(calls().front().device, line.path);
}

} // namespace
