// Whether the deck can be driven, and what the user is told when it cannot:
// alert texts as they reach standard error when the host has no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "alert_rows.h"
#include "deck_session.h"
#include "output_capture.h"
#include "testhost.h"

using namespace plugintest;

namespace {

using NotReadyFn = int(VtrContext*, DeviceRecord*, int16_t);
using AlertFn = void(DeviceRecord*, int16_t, int16_t, int16_t, int16_t, int16_t, const char*);

const std::string kStatusRequest = "61 20 03 84 ";

std::size_t count_of(const std::vector<std::string>& frames, const std::string& f) {
    return std::size_t(std::count(frames.begin(), frames.end(), f));
}

TEST(Alerts, WithoutADisplayTheTextGoesToStandardErrorAsIfOkWerePressed) {
    Plugin p;
    testhost::reset();
    DeviceRecord rec{};
    p.xDevice(dsQuiet, &rec); // the record of the current call
    for (const AlertRow& row : kAlertRows) {
        Output o = capture_output([&] {
            p.fn<AlertFn>("DoAlertSystem")(nullptr, row.group, row.alert, row.errorClass,
                                           row.vtrError, 0, row.text);
        });
        EXPECT_EQ(o.err, std::string(row.shown) + "\n");
    }
    EXPECT_EQ(testhost::suspend_count(), int(std::size(kAlertRows)));
    EXPECT_EQ(testhost::resume_count(), int(std::size(kAlertRows)));
    testhost::reset();
}

TEST(Alerts, TracesOnlyWhenAsked) {
    Plugin p;
    auto msg = p.fn<void(int, const char*)>("NEWBUGMSG");
    Output o = capture_output([&] {
        msg(0, "silent");
        msg(901, "p in SendAndWait in BadConnection");
    });
    EXPECT_EQ(o.err, "") << "an inner step's trace, for tracing only";
    p.var<int>("debug") = 1;
    o = capture_output([&] {
        msg(0, "silent");
        msg(901, "p in SendAndWait in BadConnection");
    });
    EXPECT_EQ(o.err, "p in SendAndWait in BadConnection");
}

TEST(Alerts, TextTablesAreExported) {
    Plugin p;
    auto alerts = &p.var<const char* const>("AlertStrings");
    auto vtr = &p.var<const char* const>("VtrErrorStrs");
    auto drvr = &p.var<const char* const>("DrvrErrorStrs");
    auto dbg = &p.var<const char* const>("DebugStrs");
    EXPECT_STREQ(alerts[8],
                 "Make sure the video deck is turned on and connected to the Modem port.");
    EXPECT_STREQ(alerts[10], "TW-Tickwell requires a preroll of at least 3 seconds.");
    EXPECT_STREQ(vtr[16], "Media is write-protected.");
    EXPECT_STREQ(drvr[4], "Driver not installed error.");
    EXPECT_STREQ(dbg[0], "PBWriteAsync in PutSerial");
}

TEST(Readiness, ARecordedTimeOutIsReportedOnceWithoutAskingTheDeck) {
    DeckSession s;
    s.open_quietly();
    s.ctx().replyError = 900;
    auto notReady = s.plugin.fn<NotReadyFn>("MachineNotReady");
    int r = 0;
    Output o = capture_output([&] { r = notReady(&s.ctx(), nullptr, 1); });
    EXPECT_EQ(r, 900);
    EXPECT_EQ(s.ctx().replyError, 0);
    EXPECT_EQ(o.err, "Device Control problem:\n MachineNotReady: ReplyTimeOut\n");
    EXPECT_EQ(notReady(&s.ctx(), nullptr, 1), 0) << "the second call looks at the status";
    sleep_ms(30);
    EXPECT_TRUE(s.frames_received().empty()) << "a clean status is not asked again";
}

// Each condition with the stored status that raises it and the deck's truth.
TEST(Readiness, LocalAndNoCassetteAreCheckedAgainOnceAndReported) {
    struct Case {
        const char* what;
        uint8_t byte0, byte1; // stored before the check
        bool deckLocal, deckNoCassette;
        int result;
        const char* alert;
    } cases[] = {
        {"still local", 0x01, 0, true, false, 930,
         "Video machine not responding:\nSwitch Local/Remote switch to 9-pin Remote.\n"},
        {"local cleared by the refresh", 0x01, 0, false, false, 0, ""},
        {"no cassette", 0x20, 0, false, true, 931,
         "Cannot complete command:\nNo media in machine.\n"},
        {"ejecting", 0, 0x10, false, true, 931, "Cannot complete command:\nNo media in machine.\n"},
        {"local and no cassette: local only", 0x21, 0, true, true, 930,
         "Video machine not responding:\nSwitch Local/Remote switch to 9-pin Remote.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        deckemu::DeckConfig config;
        config.local = c.deckLocal;
        config.noCassette = c.deckNoCassette;
        // A refresh whose reply a loaded machine held back proves nothing: again.
        for (int attempt = 0;; ++attempt) {
            ASSERT_LT(attempt, 5) << "the deck never answered in time";
            DeckSession s(config);
            s.open_quietly();
            s.ctx().status[0] = c.byte0;
            s.ctx().status[1] = c.byte1;
            int r = -5;
            Output o = capture_output(
                [&] { r = s.plugin.fn<NotReadyFn>("MachineNotReady")(&s.ctx(), nullptr, 1); });
            if (s.ctx().replyError == 900) continue;
            EXPECT_EQ(r, c.result);
            EXPECT_EQ(o.err, c.alert);
            sleep_ms(30);
            EXPECT_EQ(count_of(s.frames_received(), kStatusRequest), 1u);
            break;
        }
    }
}

TEST(Readiness, WithoutAlertsOnlyTheCodeIsGiven) {
    DeckSession s;
    s.open_quietly();
    s.ctx().replyError = 900;
    int r = 0;
    Output o = capture_output(
        [&] { r = s.plugin.fn<NotReadyFn>("MachineNotReady")(&s.ctx(), nullptr, 0); });
    EXPECT_EQ(r, 900);
    EXPECT_EQ(o.err, "");
}

TEST(Readiness, ATransportCommandToASilentDeckIsReportedByTheNextCheck) {
    DeckSession s;
    s.open_quietly();
    DeviceRecord rec{};
    s.plugin.command(cmdGetFeatures, &rec);
    deckemu::deck_set_mute(s.deck(), true);
    rec.mode = 1;
    EXPECT_EQ(s.plugin.command(cmdNewMode, &rec), 0); // sent; its reply never comes
    rec.mode = 0;
    Output o = capture_output([&] { s.plugin.command(cmdNewMode, &rec); });
    EXPECT_EQ(o.err, "Device Control problem:\n MachineNotReady: ReplyTimeOut\n");
    s.wait_for_log(1);
    EXPECT_EQ(s.frames_received(), std::vector<std::string>{"20 01 21 "}) << "no stop was sent";
}

TEST(Readiness, ADeckInLocalModeGetsTheLocalAlertAndNoTransportCommand) {
    deckemu::DeckConfig config;
    config.local = true;
    for (int attempt = 0;; ++attempt) {
        ASSERT_LT(attempt, 5) << "the deck never answered in time";
        DeckSession s(config);
        s.open_quietly();
        s.sense_status();
        deckemu::deck_clear_log(s.deck());
        DeviceRecord rec{};
        s.plugin.command(cmdGetFeatures, &rec);
        rec.mode = 1;
        Output o = capture_output([&] { s.plugin.command(cmdNewMode, &rec); });
        if (s.ctx().replyError == 900) continue;
        EXPECT_EQ(o.err,
                  "Video machine not responding:\nSwitch Local/Remote switch to 9-pin Remote.\n");
        s.wait_for_log(1);
        EXPECT_EQ(s.frames_received(), std::vector<std::string>{kStatusRequest});
        break;
    }
}

} // namespace
