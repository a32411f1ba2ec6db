// The setup dialogs on an X display, driven through their real widgets: the
// serial port selector (pick, type, cancel; the port reopened and the deck
// probed; the alerts) and the calibration prompt behind its "More" button.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>

#include "deck_session.h"
#include "dialog_driver.h"
#include "output_capture.h"
#include "testhost.h"

using namespace plugintest;

namespace {

const char* kSelector = "VTR Serial Port Selector";
const char* kPrompt = "On-Fly Record Calibration";
const char* kCannotOpen = " TW_Tickwell can't open serial port.  Maybe in use or getty.";
const char* kNoResponse = " VTR does not respond.  Check cable.";

Widget button(Widget dialog, unsigned char which) {
    return XmSelectionBoxGetChild(dialog, which);
}

std::string stored_text(const DeviceRecord* rec, int32_t key) {
    std::string text;
    return testhost::stored_text(rec, key, &text) ? text : "<absent>";
}

void store(DeviceRecord* rec, int32_t key, const char* text) {
    if (VDX_GetState(rec) == 0) VDX_InitData(rec, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0);
    VDX_SetData(rec, key, VDX_KIND_TEXT, 0, reinterpret_cast<intptr_t>(text));
}

class SetupDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        testhost::reset();
        if (!testhost::has_display()) GTEST_SKIP() << "no X display";
    }
    void TearDown() override { testhost::reset(); }

    // Runs dsSetup with the driver's expectations; the alerts it answers with OK
    // are collected.
    int32_t setup(DeckSession& s, DialogDriver& driver) {
        int32_t r = -1;
        capture_output([&] { r = s.plugin.xDevice(dsSetup, &rec); });
        EXPECT_EQ(driver.pending(), 0u);
        EXPECT_EQ(count_dialogs("optionsDialog"), 0) << "no dialog left behind";
        return r;
    }
    // Answers the next alert with OK and keeps its text.
    void answer_alert(DialogDriver& driver) {
        driver.expect("messageDialog", [this](Widget dialog) {
            alerts.push_back(read_dialog(dialog).message);
            press(XmMessageBoxGetChild(dialog, XmDIALOG_OK_BUTTON));
            return true;
        });
    }
    void accept_path(DialogDriver& driver, const std::string& path) {
        driver.expect(
            "optionsDialog",
            [path](Widget dialog) {
                type_text(dialog, path.c_str());
                press(button(dialog, XmDIALOG_OK_BUTTON));
                return true;
            },
            kSelector);
    }

    DeviceRecord rec{};
    std::vector<std::string> alerts;
};

TEST_F(SetupDialog, CancelOnAFreshRecordCreatesThePrivateDataAndStoresNothing) {
    DeckSession s;
    DialogView seen;
    {
        DialogDriver driver;
        driver.answer("optionsDialog", kSelector, XmDIALOG_CANCEL_BUTTON, &seen);
        EXPECT_EQ(setup(s, driver), 0);
    }
    EXPECT_EQ(seen.title, kSelector);
    EXPECT_EQ(seen.listLabel, "Select One:");
    // The two fixed entries first, then the serial lines the machine has.
    ASSERT_GE(seen.items.size(), 2u);
    EXPECT_EQ(seen.items[0], "/dev/ttyts1");
    EXPECT_EQ(seen.items[1], "/dev/ttyts2");
    for (size_t i = 2; i < seen.items.size(); ++i) {
        struct stat st {};
        EXPECT_EQ(stat(seen.items[i].c_str(), &st), 0) << seen.items[i];
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << seen.items[i];
    }
    EXPECT_EQ(seen.text, "/dev/ttyts2");
    EXPECT_EQ(seen.helpLabel, "More");
    EXPECT_EQ(seen.managedButtons, (std::vector<std::string>{"OK", "Cancel", "Help"}));
    EXPECT_EQ(VDX_GetState(&rec), 1);
    EXPECT_EQ(stored_text(&rec, 2), "<absent>");
    EXPECT_EQ(s.rpOK(), 0);
    EXPECT_EQ(testhost::suspend_count(), 1);
    EXPECT_EQ(testhost::resume_count(), 1);
}

TEST_F(SetupDialog, CancelWithAStoredPathStoresItAgainAndReopensThePortOnIt) {
    DeckSession s;
    store(&rec, 2, s.served.path().c_str());
    DialogView seen;
    {
        DialogDriver driver;
        driver.answer("optionsDialog", kSelector, XmDIALOG_CANCEL_BUTTON, &seen);
        driver.answer_alerts_with_ok(&alerts); // a probe's reply held back by the machine
        EXPECT_EQ(setup(s, driver), 0);
    }
    EXPECT_EQ(seen.text, s.served.path()) << "the stored path is offered";
    EXPECT_EQ(stored_text(&rec, 2), s.served.path());
    EXPECT_STREQ(s.devname(), s.served.path().c_str());
    EXPECT_EQ(s.rpOK(), 1);
    EXPECT_EQ(s.wpOK(), 1);
    EXPECT_GE(s.wait_for_log(2).size(), 2u) << "probed on opening and once more";
}

TEST_F(SetupDialog, OkWithAListEntrySelectedStoresThatDevice) {
    DeckSession s;
    {
        DialogDriver driver;
        driver.expect(
            "optionsDialog",
            [&](Widget dialog) {
                XmListSelectPos(XmSelectionBoxGetChild(dialog, XmDIALOG_LIST), 1, True);
                press(button(dialog, XmDIALOG_OK_BUTTON));
                return true;
            },
            kSelector);
        answer_alert(driver); // no such device here
        EXPECT_EQ(setup(s, driver), 0);
    }
    EXPECT_EQ(stored_text(&rec, 2), "/dev/ttyts1");
    EXPECT_STREQ(s.devname(), "/dev/ttyts1");
    EXPECT_EQ(alerts, std::vector<std::string>{kCannotOpen});
}

TEST_F(SetupDialog, ATypedPathReopensThePortOnItAndTheDeckAnswers) {
    // A loaded machine may hold the probe's reply past its 40 ms: that try
    // raises the no-response alert and is repeated.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DeckSession s;
        alerts.clear();
        testhost::reset();
        {
            DialogDriver driver;
            accept_path(driver, s.served.path());
            driver.answer_alerts_with_ok(&alerts);
            EXPECT_EQ(setup(s, driver), 0);
        }
        if (!alerts.empty()) continue;
        EXPECT_EQ(stored_text(&rec, 2), s.served.path());
        EXPECT_STREQ(s.devname(), s.served.path().c_str());
        EXPECT_EQ(s.rpOK(), 1);
        EXPECT_EQ(s.wpOK(), 1);
        return;
    }
    FAIL() << "the deck never answered the probe in time";
}

TEST_F(SetupDialog, ADeviceThatCannotBeOpenedGivesExactlyOneAlert) {
    DeckSession s;
    {
        DialogDriver driver;
        accept_path(driver, "/nonexistent/ttyts7");
        answer_alert(driver);
        EXPECT_EQ(setup(s, driver), 0);
    }
    EXPECT_EQ(alerts, std::vector<std::string>{kCannotOpen});
    EXPECT_EQ(stored_text(&rec, 2), "/nonexistent/ttyts7");
    EXPECT_EQ(s.rpOK(), 0);
}

TEST_F(SetupDialog, ASilentDeckGivesTheNoResponseAlert) {
    DeckSession s;
    deckemu::deck_set_mute(s.deck(), true);
    {
        DialogDriver driver;
        accept_path(driver, s.served.path());
        answer_alert(driver);
        EXPECT_EQ(setup(s, driver), 0);
    }
    EXPECT_EQ(alerts, std::vector<std::string>{kNoResponse});
    EXPECT_EQ(s.rpOK(), 1) << "the port stays open";
}

TEST_F(SetupDialog, APathTooLongForTheDeviceIsRefusedAndTheDeviceStays) {
    DeckSession s;
    store(&rec, 2, "/dev/ttyts2");
    std::string longPath = "/dev/" + std::string(60, 'x');
    {
        DialogDriver driver;
        accept_path(driver, longPath);
        answer_alert(driver);
        EXPECT_EQ(setup(s, driver), 0);
    }
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("63 characters"), std::string::npos) << alerts[0];
    EXPECT_EQ(stored_text(&rec, 2), "/dev/ttyts2");
    EXPECT_STREQ(s.devname(), "/dev/ttyts2");
    EXPECT_EQ(s.rpOK(), 0);
}

TEST_F(SetupDialog, TheWindowManagersCloseButtonEndsEitherDialogLikeCancel) {
    for (bool prompt : {false, true}) {
        SCOPED_TRACE(prompt ? "calibration prompt" : "port selector");
        testhost::reset();
        rec = DeviceRecord{};
        alerts.clear();
        DeckSession s;
        store(&rec, 2, "/nonexistent/ttyts8");
        store(&rec, 3, "4");
        WindowManagerClose wm(XmDIALOG_CANCEL_BUTTON);
        auto close = [&](Widget dialog) {
            wm.close(dialog);
            return true;
        };
        {
            DialogDriver driver;
            if (prompt) {
                driver.answer("optionsDialog", kSelector, XmDIALOG_HELP_BUTTON);
                driver.expect("optionsDialog", close, kPrompt);
                driver.answer("optionsDialog", kSelector, XmDIALOG_CANCEL_BUTTON);
            } else {
                driver.expect("optionsDialog", close, kSelector);
            }
            answer_alert(driver); // the stored device cannot be opened
            EXPECT_EQ(setup(s, driver), 0);
        }
        EXPECT_FALSE(wm.rescued()) << "the dialog was gone and its loop went on";
        EXPECT_EQ(stored_text(&rec, 2), "/nonexistent/ttyts8");
        EXPECT_EQ(stored_text(&rec, 3), "4");
        EXPECT_EQ(s.plugin.var<int32_t>("iFudge"), prompt ? 4 : 0);
        EXPECT_EQ(alerts, std::vector<std::string>{kCannotOpen});
        EXPECT_EQ(testhost::resume_count(), 2) << "the selector's and the alert's";
    }
}

// The calibration prompt, from the selector's "More" button; the selector is
// then cancelled.
struct PromptCase {
    const char* what;
    const char* stored; // null: none
    const char* typed;  // null: Cancel
    const char* offered;
    const char* key3;
    int32_t fudge;
};

TEST_F(SetupDialog, CalibrationIsStoredAndTakesEffectAtOnce) {
    const PromptCase cases[] = {
        {"OK with -3", nullptr, "-3", "0", "-3", -3},
        {"OK with an empty field", "7", "", "7", "", 0},
        {"Cancel keeps the stored 4", "4", nullptr, "4", "4", 4},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.what);
        testhost::reset();
        rec = DeviceRecord{};
        DeckSession s;
        s.plugin.var<int32_t>("iFudge") = 99;
        store(&rec, 2, "/nonexistent/ttyts8");
        if (c.stored) store(&rec, 3, c.stored);
        DialogView prompt;
        {
            DialogDriver driver;
            driver.answer("optionsDialog", kSelector, XmDIALOG_HELP_BUTTON);
            driver.expect(
                "optionsDialog",
                [&](Widget dialog) {
                    prompt = read_dialog(dialog);
                    if (c.typed) type_text(dialog, c.typed);
                    press(button(dialog, c.typed ? XmDIALOG_OK_BUTTON : XmDIALOG_CANCEL_BUTTON));
                    return true;
                },
                kPrompt);
            driver.answer("optionsDialog", kSelector, XmDIALOG_CANCEL_BUTTON);
            answer_alert(driver); // the stored device cannot be opened
            setup(s, driver);
        }
        EXPECT_EQ(prompt.title, kPrompt);
        EXPECT_EQ(prompt.message, "Used when recording with Auto-Record Off");
        EXPECT_EQ(prompt.managedButtons, (std::vector<std::string>{"OK", "Cancel"}));
        EXPECT_EQ(prompt.text, c.offered);
        EXPECT_EQ(stored_text(&rec, 3), c.key3);
        EXPECT_EQ(s.plugin.var<int32_t>("iFudge"), c.fudge);

        // The status report adds it while the deck plays.
        s.plugin.var<int32_t>("CurrentLocation") = 1000;
        s.ctx().status[1] = 0x01;
        DeviceRecord status{};
        s.plugin.command(cmdGetFeatures, &status);
        s.plugin.command(cmdStatus, &status);
        EXPECT_EQ(status.timeCode, 1000 + c.fudge);
    }
}

} // namespace
