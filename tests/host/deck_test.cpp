// vdxhost with the real plug-in against the emulated deck: what each command
// leaves the deck doing, read back over the line by another client between the
// commands, as a second program on the same serial line would.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

#include "line_client.h"
#include "program_runner.h"
#include "served_deck.h"

namespace {

using hosttest::Finished;
using linetest::Bytes;

constexpr uint8_t bit(int n) {
    return uint8_t(1u << n);
}

// Status bytes 0 to 2 and the LTC position, asked over the line.
struct DeckView {
    bool ok = false;
    uint8_t s0 = 0, s1 = 0, s2 = 0;
    int hours = 0, minutes = 0, seconds = 0, frames = 0;

    bool stopped() const { return s1 & bit(5); }
    bool playing() const { return s1 & bit(0); }
    bool fastForward() const { return s1 & bit(2); }
    bool rewinding() const { return s1 & bit(3); }
    bool still() const { return s2 & bit(1); }
    bool cueComplete() const { return s2 & bit(0); }
    bool shuttle() const { return s2 & bit(5); }
    bool reverse() const { return s2 & bit(2); }
};

int bcd(uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

DeckView read_deck(const std::string& path) {
    DeckView v;
    int fd = linetest::open_line(path);
    if (fd < 0) return v;
    Bytes status = linetest::transact(fd, {0x61, 0x20, 0x03});
    Bytes time = linetest::transact(fd, {0x61, 0x0C, 0x03});
    close(fd);
    if (status.size() != 6 || status[0] != 0x73 || status[1] != 0x20) return v;
    if (time.size() != 7 || time[0] != 0x74 || time[1] != 0x04) return v;
    v.s0 = status[2];
    v.s1 = status[3];
    v.s2 = status[4];
    v.frames = bcd(time[2] & 0x3F);
    v.seconds = bcd(time[3] & 0x7F);
    v.minutes = bcd(time[4] & 0x7F);
    v.hours = bcd(time[5] & 0x3F);
    v.ok = true;
    return v;
}

class DeckCommands : public ::testing::Test {
  protected:
    static deckemu::DeckConfig one_hour() {
        deckemu::DeckConfig c;
        c.startFrame = 108000; // 01:00:00:00 at 30 frames
        return c;
    }
    Finished vdxhost(std::vector<std::string> args) {
        args.insert(args.begin(), {"--plugin", PLUGIN, "--device", served.path()});
        return hosttest::run_program(VDXHOST, args,
                                     {{"XDG_CONFIG_HOME", config.path}, {"DISPLAY", ""}});
    }
    // Reads the deck until `done` holds, for at most a few seconds of tape motion.
    template <typename Done> DeckView wait_for(Done done) {
        DeckView v;
        for (int i = 0; i < 100; ++i) {
            v = read_deck(served.path());
            if (v.ok && done(v)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return v;
    }

    hosttest::TempDir config;
    deckemu::ServedDeck served{one_hour()};
};

TEST_F(DeckCommands, EachCommandLeavesTheDeckInItsState) {
    ASSERT_TRUE(read_deck(served.path()).ok) << "the emulator answers";

    Finished f = vdxhost({"play"});
    ASSERT_EQ(f.status, 0) << f.err;
    DeckView v = read_deck(served.path());
    EXPECT_TRUE(v.ok && v.playing()) << int(v.s1);

    f = vdxhost({"stop"});
    ASSERT_EQ(f.status, 0) << f.err;
    v = read_deck(served.path());
    EXPECT_TRUE(v.ok && v.stopped()) << int(v.s1);

    f = vdxhost({"goto", "01:00:10:00"});
    ASSERT_EQ(f.status, 0) << f.err;
    v = wait_for([](const DeckView& d) { return d.cueComplete(); });
    EXPECT_TRUE(v.cueComplete() && v.still()) << int(v.s2);
    EXPECT_EQ(v.hours, 1);
    EXPECT_EQ(v.minutes, 0);
    EXPECT_EQ(v.seconds, 10);
    EXPECT_EQ(v.frames, 0);

    // Forward and backward at many times play speed: a wind or a fast shuttle.
    f = vdxhost({"ff"});
    ASSERT_EQ(f.status, 0) << f.err;
    v = read_deck(served.path());
    EXPECT_TRUE(v.fastForward() || (v.shuttle() && !v.reverse())) << int(v.s1) << " " << int(v.s2);

    f = vdxhost({"rew"});
    ASSERT_EQ(f.status, 0) << f.err;
    v = read_deck(served.path());
    EXPECT_TRUE(v.rewinding() || (v.shuttle() && v.reverse())) << int(v.s1) << " " << int(v.s2);

    f = vdxhost({"still"});
    ASSERT_EQ(f.status, 0) << f.err;
    v = read_deck(served.path());
    EXPECT_TRUE(v.still()) << int(v.s2);

    f = vdxhost({"shuttle", "-50"});
    ASSERT_EQ(f.status, 0) << f.err;
    v = read_deck(served.path());
    EXPECT_TRUE(v.shuttle() && v.reverse()) << int(v.s2);
}

} // namespace
