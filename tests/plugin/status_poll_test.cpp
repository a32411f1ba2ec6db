// The status cycle: polls placed on the fields of the host's clock sample (read
// back with their arrival times from the emulator's log), the untimed pattern,
// and the report of mode and field-dated position.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "deck_session.h"
#include "video_clock.h"
#include "output_capture.h"

using namespace plugintest;

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t k3ms = 3 * kMs;

// An open line to a 30-frame deck whose device type the plug-in has read, so it
// knows the field clock.
struct ClockedSession : DeckSession {
    ClockedSession() {
        open_quietly();
        EXPECT_TRUE(deck_sends({0x12, 0x11, 0x00, 0x20, 0x43}));
        EXPECT_EQ(read_reply(), 1);
        plugin.command(cmdGetFeatures, &rec); // device data in place
        deckemu::deck_clear_log(deck());
    }
    // The host's clock sample: the field current now, on house sync.
    void sample() {
        int64_t field = timecode::field_at_ust(30, ust_now());
        rec.ust = timecode::field_start_ust(30, field);
        rec.msc = field;
    }
    int64_t& next() { return plugin.var<int64_t>("NextMSC"); }
    int64_t& last() { return plugin.var<int64_t>("LastMSC"); }
    int32_t& counter() { return plugin.var<int32_t>("StatusCounter"); }
    DeviceRecord rec{};
};

// The stamps the senders report with debugWrite: "send ... LastSentUST = N ...".
std::vector<int64_t> stamps_of(const std::string& trace) {
    std::vector<int64_t> out;
    std::regex line("LastSentUST = (-?[0-9]+)");
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), line);
         it != std::sregex_iterator(); ++it)
        out.push_back(std::stoll((*it)[1]));
    return out;
}

TEST(StatusPoll, TimedPollsGoThreeMillisecondsIntoAnEvenFieldAndTheNext) {
    // A try the loaded machine delayed past the field proves nothing: again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        ClockedSession s;
        s.sample();
        s.plugin.var<int>("debugWrite") = 1;
        Output o = capture_output([&] { s.plugin.command(cmdStatus, &s.rec); });
        s.plugin.var<int>("debugWrite") = 0;
        int64_t next = s.next();
        EXPECT_EQ(next % 2, 0);
        EXPECT_EQ(s.last(), next + 1);
        EXPECT_EQ(s.counter(), 1);
        auto stamps = stamps_of(o.err);
        ASSERT_EQ(stamps.size(), 2u) << o.err;
        int64_t statusAt = timecode::field_start_ust(30, next) + k3ms;
        int64_t timeAt = timecode::field_start_ust(30, next + 1) + k3ms;
        // A machine that paused past the chosen moment sends at once: a later stamp.
        if (stamps[0] > statusAt + 2 || stamps[1] > timeAt + 2) continue;
        EXPECT_NEAR(double(stamps[0]), double(statusAt), 2.0);
        EXPECT_NEAR(double(stamps[1]), double(timeAt), 2.0);
        auto log = s.wait_for_log(2);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(hex(log[0].frame.raw), "61 20 09 8A ");
        EXPECT_EQ(hex(log[1].frame.raw), "61 0C 03 70 ");
        EXPECT_GE(log[0].frame.firstUst, stamps[0]);
        EXPECT_GE(log[1].frame.firstUst, stamps[1]);
        if (log[0].frame.firstUst - stamps[0] > 10 * kMs ||
            log[1].frame.firstUst - stamps[1] > 10 * kMs)
            continue;
        EXPECT_EQ(timecode::field_at_ust(30, log[0].frame.firstUst), next) << "status: even field";
        EXPECT_EQ(timecode::field_at_ust(30, log[1].frame.firstUst), next + 1) << "time: the next";
        return;
    }
    FAIL() << "every try was held back by the machine";
}

TEST(StatusPoll, EveryThirtySecondTimedCycleAsksForTheDeviceType) {
    ClockedSession s;
    s.counter() = 31;
    s.sample();
    s.plugin.command(cmdStatus, &s.rec);
    EXPECT_EQ(s.counter(), 32);
    s.wait_for_log(2);
    EXPECT_EQ(s.frames_received(), (std::vector<std::string>{"00 11 11 ", "61 0C 03 70 "}));
}

TEST(StatusPoll, NoSecondPairUntilTwoFramesHavePassed) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        ClockedSession s;
        s.sample();
        DeviceRecord first = s.rec;
        s.plugin.command(cmdStatus, &s.rec);
        int64_t lastMsc = s.last();
        s.rec = first;
        s.plugin.var<int>("debugStatus") = 1;
        Output o = capture_output([&] { s.plugin.command(cmdStatus, &s.rec); });
        s.plugin.var<int>("debugStatus") = 0;
        if (s.next() > lastMsc + 2) continue; // the machine let two frames pass
        EXPECT_NE(o.err.find("Skipping Sending..2..\n"), std::string::npos) << o.err;
        // The pair is placed up to three fields ahead; a second would follow it.
        EXPECT_EQ(s.wait_for_log(3, 200).size(), 2u) << "only the first pair";
        EXPECT_EQ(s.last(), lastMsc);
        return;
    }
    FAIL() << "every try was held back by the machine";
}

TEST(StatusPoll, WithoutAClockSampleSevenTimeRequestsGoToOneStatusRequest) {
    ClockedSession s;
    s.rec.ust = 0;
    s.rec.msc = 0;
    for (int i = 0; i < 8; ++i) {
        sleep_ms(20); // past the 13 ms an untimed poll waits after the last frame
        s.plugin.command(cmdStatus, &s.rec);
    }
    EXPECT_EQ(s.counter(), 8);
    s.wait_for_log(8);
    std::vector<std::string> want(7, "61 0C 03 70 ");
    want.push_back("61 20 09 8A ");
    EXPECT_EQ(s.frames_received(), want);

    deckemu::deck_clear_log(s.deck());
    s.counter() = 31;
    sleep_ms(20);
    s.plugin.command(cmdStatus, &s.rec);
    s.wait_for_log(1);
    EXPECT_EQ(s.frames_received(), std::vector<std::string>{"00 11 11 "});
}

TEST(StatusPoll, UntimedPollsWaitThirteenMillisecondsAfterTheLastFrame) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        ClockedSession s;
        s.rec.msc = 0;
        s.plugin.command(cmdStatus, &s.rec);
        int64_t sent = s.lastSent();
        s.plugin.var<int>("debugStatus") = 1;
        Output o = capture_output([&] { s.plugin.command(cmdStatus, &s.rec); });
        s.plugin.var<int>("debugStatus") = 0;
        if (ust_now() - sent >= 13 * kMs) continue;
        EXPECT_NE(o.err.find("Skipping Sending..3..  now = "), std::string::npos) << o.err;
        EXPECT_EQ(s.counter(), 1);
        return;
    }
    FAIL() << "every try was held back by the machine";
}

TEST(StatusPoll, UntilTheDeviceTypeIsKnownEachCycleAsksForIt) {
    DeckSession s;
    s.open_quietly();
    DeviceRecord rec{};
    int64_t field = timecode::field_at_ust(30, ust_now());
    rec.ust = timecode::field_start_ust(30, field);
    rec.msc = field;
    s.plugin.command(cmdStatus, &rec);
    s.wait_for_log(1);
    EXPECT_EQ(s.frames_received(), std::vector<std::string>{"00 11 11 "});
}

TEST(StatusPoll, WithThePortsClosedNothingIsSentAndTheRecordIsStillFilled) {
    DeckSession s; // never opened
    s.plugin.var<int32_t>("CurrentLocation") = 1234;
    s.plugin.var<int16_t>("IsDropFrame") = 1;
    s.plugin.var<int16_t>("FrmPerSec") = 30;
    s.ctx().status[1] = 0x20; // stopped
    DeviceRecord rec{};
    EXPECT_EQ(s.plugin.command(cmdStatus, &rec), 0);
    EXPECT_EQ(rec.timeCode, 1234);
    EXPECT_EQ(rec.timeFormat, 1);
    EXPECT_EQ(rec.timeRate, 30);
    EXPECT_EQ(rec.mode, 0);
    sleep_ms(30);
    EXPECT_TRUE(s.frames_received().empty());
}

// Ports closed, so the cycle only reports: the capture and the current field
// are set by hand.
enum class Dated { Field, Capture, Untouched };

struct ReportCase {
    const char* what;
    uint8_t statusByte1;
    int32_t locateFlag;
    bool clock;  // the deck's field rate known
    bool sample; // the host gave a clock sample (field 260)
    int64_t nowMsc, capturedField;
    int32_t timeCode;
    int64_t msc;
    Dated ust; // the reported field's UST, the capture's stamp, or the record's as it was
};

TEST(StatusPoll, ReportCarriesThePositionForwardWhilePlaying) {
    const double nsPerField = 1e9 / (60000.0 / 1001.0);
    const int64_t base = 5'000'000'000'000;
    const ReportCase cases[] = {
        {"playing", 0x01, 0, true, true, 260, 200, 1035, 260, Dated::Field},
        {"playing, odd current field", 0x01, 0, true, true, 261, 200, 1035, 260, Dated::Field},
        // The time reply comes back in the odd field after its request and names
        // the frame of that field; frame k shows in fields 2k and 2k+1.
        {"playing, captured in an odd field", 0x01, 0, true, true, 260, 201, 1035, 260,
         Dated::Field},
        {"playing, captured in the odd field before a frame", 0x01, 0, true, true, 261, 199, 1036,
         260, Dated::Field},
        {"playing, captured after the reported field", 0x01, 0, true, true, 261, 263, 1004, 260,
         Dated::Field},
        {"playing out of a locate: as captured", 0x01, 1, true, true, 260, 200, 1000, 200,
         Dated::Capture},
        {"stopped: as captured", 0x20, 0, true, true, 260, 200, 1000, 200, Dated::Capture},
        {"playing without a sample: calibrated only", 0x01, 0, true, false, 260, 200, 1005, 0,
         Dated::Untouched},
        {"stopped without a clock: the stamp and field 0", 0x20, 0, false, true, 260, 200, 1000, 0,
         Dated::Capture},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.what);
        DeckSession s;
        s.plugin.var<double>("video_ust_per_msc") = c.clock ? nsPerField : 0.0;
        s.plugin.var<int64_t>("NowMSC") = c.nowMsc;
        s.plugin.var<int32_t>("CurrentLocation") = 1000;
        // 5 ms into the captured field.
        int64_t stamp = base + int64_t((c.capturedField - 260) * nsPerField) + 5 * kMs;
        s.plugin.var<int64_t>("CurrentLocationStamp") = stamp;
        s.plugin.var<int32_t>("iFudge") = 5;
        s.plugin.var<int32_t>("DoLocateFlag") = c.locateFlag;
        s.ctx().status[1] = c.statusByte1;
        DeviceRecord rec{};
        if (c.sample) {
            rec.ust = base;
            rec.msc = 260;
        }
        EXPECT_EQ(s.plugin.command(cmdStatus, &rec), 0);
        EXPECT_EQ(rec.timeCode, c.timeCode);
        EXPECT_EQ(rec.msc, c.msc);
        switch (c.ust) {
        case Dated::Field: EXPECT_EQ(rec.ust, base) << "the UST of the reported field"; break;
        case Dated::Capture: EXPECT_EQ(rec.ust, stamp) << "the capture's own stamp"; break;
        case Dated::Untouched: EXPECT_EQ(rec.ust, 0); break;
        }
        EXPECT_EQ(rec.mode, c.statusByte1 == 0x01 ? 1 : 0);
    }
}

} // namespace
