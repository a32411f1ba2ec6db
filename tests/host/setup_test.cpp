// vdxhost setup with the real plug-in, its dialogs driven on the X display as a
// user drives them (xdotool types into them): the device accepted there is kept
// and used by the next command.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "program_runner.h"
#include "served_deck.h"

namespace {

using hosttest::Finished;

// Ends a program left waiting on its dialog when a test stops half-way.
struct Reaped {
    hosttest::Process& p;
    ~Reaped() {
        if (p.pid > 0) {
            kill(p.pid, SIGKILL);
            hosttest::finish(p);
        }
    }
};

class SetupOnDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* d = std::getenv("DISPLAY");
        if (!d || !*d) GTEST_SKIP() << "no X display";
        if (access(XDOTOOL, X_OK) != 0) GTEST_SKIP() << "no xdotool";
        display = d;
    }
    hosttest::Env env() const { return {{"XDG_CONFIG_HOME", config.path}, {"DISPLAY", display}}; }
    // xdotool on the test's display; its output.
    Finished xdotool(std::vector<std::string> args, int timeoutMs = 30000) {
        return hosttest::run_program(XDOTOOL, args, env(), timeoutMs);
    }
    std::string window(const std::string& title) {
        Finished f = xdotool({"search", "--sync", "--onlyvisible", "--name", title}, 30000);
        std::vector<std::string> ids = hosttest::lines_of(f.out);
        return ids.empty() ? std::string() : ids.front();
    }

    std::string display;
    hosttest::TempDir config;
    deckemu::ServedDeck served{[] {
        deckemu::DeckConfig c;
        c.startFrame = 108000; // 01:00:00:00
        return c;
    }()};
};

TEST_F(SetupOnDisplay, TheDeviceTypedIntoTheSelectorIsKeptAndUsedNext) {
    hosttest::Process setup =
        hosttest::start_program(VDXHOST, {"--plugin", PLUGIN, "setup"}, env());
    Reaped reaped{setup};
    std::string selector = window("VTR Serial Port Selector");
    ASSERT_FALSE(selector.empty()) << "the port selector did not show";
    // Replace the proposed device with the emulator's line and press Return (OK).
    Finished typed = xdotool({"windowfocus", "--sync", selector, "key", "End", "key", "--repeat",
                              "64", "BackSpace", "type", served.path()});
    ASSERT_EQ(typed.status, 0) << typed.err;
    ASSERT_EQ(xdotool({"key", "Return"}).status, 0);
    Finished f = hosttest::finish(setup);
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(hosttest::sanitizer_report(f.err), ""); // the dialogs leave nothing allocated
    EXPECT_NE(f.out.find("device " + served.path()), std::string::npos) << f.out;
    std::string kept = hosttest::read_file(config.path + "/vdxhost/TW_TickwellSGI.settings");
    EXPECT_NE(kept.find("2 text " + served.path() + "\n"), std::string::npos) << kept;

    f = hosttest::run_program(VDXHOST, {"--plugin", PLUGIN, "status"}, env());
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "stop 01:00:00:00\n");
    EXPECT_EQ(f.err, ""); // the kept line, no emulator started
}

} // namespace
