// Alerts as the user sees them on an X display: a Motif message dialog titled
// "VTR Reports an Error" with only OK, the composed text, a modal loop that
// keeps the host's own windows alive, and nothing left behind once answered.
#include <gtest/gtest.h>

#include <X11/Shell.h>
#include <Xm/MessageB.h>

#include "alert_rows.h"
#include "deck_session.h"
#include "dialog_driver.h"
#include "testhost.h"

using namespace plugintest;

namespace {

using AlertFn = void(DeviceRecord*, int16_t, int16_t, int16_t, int16_t, int16_t, const char*);

class AlertDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        testhost::reset();
        if (!testhost::has_display()) GTEST_SKIP() << "no X display";
        DeviceRecord rec{};
        plugin.xDevice(dsQuiet, &rec); // the record of the current call
    }
    void TearDown() override { testhost::reset(); }
    void alert(const AlertRow& row) {
        plugin.fn<AlertFn>("DoAlertSystem")(nullptr, row.group, row.alert, row.errorClass,
                                            row.vtrError, 0, row.text);
    }
    Plugin plugin;
};

TEST_F(AlertDialog, ShowsTheComposedTextWithOnlyOkAndGoesAwayWhenAnswered) {
    for (const AlertRow& row : kAlertRows) {
        SCOPED_TRACE(row.shown);
        DialogView seen;
        int suspends = testhost::suspend_count();
        int resumes = testhost::resume_count();
        {
            DialogDriver driver;
            driver.expect("messageDialog", [&](Widget dialog) {
                seen = read_dialog(dialog);
                EXPECT_EQ(testhost::suspend_count(), suspends + 1) << "suspended while up";
                EXPECT_EQ(testhost::resume_count(), resumes);
                press(XmMessageBoxGetChild(dialog, XmDIALOG_OK_BUTTON));
                return true;
            });
            alert(row);
        }
        EXPECT_EQ(seen.message, row.shown);
        EXPECT_EQ(seen.title, "VTR Reports an Error");
        EXPECT_EQ(seen.managedButtons, std::vector<std::string>{"OK"});
        EXPECT_EQ(testhost::resume_count(), resumes + 1);
        EXPECT_EQ(count_dialogs("messageDialog"), 0) << "the dialog is destroyed once answered";
    }
}

TEST_F(AlertDialog, TheWindowManagersCloseButtonEndsItLikeOk) {
    int resumes = testhost::resume_count();
    WindowManagerClose wm(XmDIALOG_OK_BUTTON);
    {
        DialogDriver driver;
        driver.expect("messageDialog", [&](Widget dialog) {
            wm.close(dialog);
            return true;
        });
        alert(kAlertRows[0]);
    }
    EXPECT_FALSE(wm.rescued()) << "the alert was gone and its loop went on";
    EXPECT_EQ(testhost::resume_count(), resumes + 1);
    EXPECT_EQ(count_dialogs("messageDialog"), 0);
}

TEST_F(AlertDialog, AnAlertRaisedWhileAnotherIsUpLeavesTheOtherUpUntilAnswered) {
    // The host's events, handed over by the first alert's loop, may call into
    // the plug-in again and raise a second alert on top of it.
    const AlertRow& first = kAlertRows[0];
    const AlertRow& second = kAlertRows[1];
    Widget outer = nullptr;
    std::string secondSeen, firstSeenAfter;
    {
        DialogDriver driver;
        driver.expect("messageDialog", [&](Widget dialog) {
            outer = dialog;
            alert(second);
            return true;
        });
        driver.expect("messageDialog", [&](Widget) {
            auto up = managed_dialogs("messageDialog");
            if (up.size() != 2 || up[0] != outer) return false;
            secondSeen = read_dialog(up[1]).message;
            press(XmMessageBoxGetChild(up[1], XmDIALOG_OK_BUTTON));
            return true;
        });
        driver.expect("messageDialog", [&](Widget dialog) {
            firstSeenAfter = read_dialog(dialog).message;
            press(XmMessageBoxGetChild(dialog, XmDIALOG_OK_BUTTON));
            return true;
        });
        alert(first);
    }
    EXPECT_EQ(secondSeen, second.shown);
    EXPECT_EQ(firstSeenAfter, first.shown) << "the first alert waits for its own answer";
    EXPECT_EQ(count_dialogs("messageDialog"), 0);
}

// The host's own window, which must keep getting its events while an alert is up.
struct HostWindow {
    Widget shell = nullptr;
    int clientMessages = 0;
    HostWindow() {
        Arg args[2];
        XtSetArg(args[0], XtNwidth, 100);
        XtSetArg(args[1], XtNheight, 80);
        shell = XtCreatePopupShell("hostWindow", topLevelShellWidgetClass, VDX_GetDialogParent(),
                                   args, 2);
        XtAddEventHandler(shell, NoEventMask, True, Count, this);
        XtRealizeWidget(shell);
    }
    ~HostWindow() { XtDestroyWidget(shell); }
    static void Count(Widget, XtPointer self, XEvent* e, Boolean*) {
        if (e->type == ClientMessage) static_cast<HostWindow*>(self)->clientMessages++;
    }
    void poke() {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = XtWindow(shell);
        e.xclient.format = 32;
        e.xclient.message_type = XInternAtom(XtDisplay(shell), "HOST_POKE", False);
        XSendEvent(XtDisplay(shell), XtWindow(shell), False, NoEventMask, &e);
        XFlush(XtDisplay(shell));
    }
};

TEST_F(AlertDialog, TheHostsOwnWindowsKeepTheirEventsWhileItIsUp) {
    HostWindow host;
    int dispatched = testhost::dispatched_events();
    bool poked = false;
    {
        DialogDriver driver;
        driver.expect("messageDialog", [&](Widget dialog) {
            if (!poked) {
                host.poke();
                poked = true;
                return false;
            }
            if (host.clientMessages == 0) return false; // not yet through the host
            press(XmMessageBoxGetChild(dialog, XmDIALOG_OK_BUTTON));
            return true;
        });
        alert(kAlertRows[0]);
    }
    EXPECT_EQ(host.clientMessages, 1);
    EXPECT_GT(testhost::dispatched_events(), dispatched) << "every event went through the host";
}

TEST_F(AlertDialog, DeckInLocalModeRaisesTheLocalAlert) {
    deckemu::DeckConfig config;
    config.local = true;
    DeckSession s(config);
    s.open_quietly();
    s.ctx().status[0] = 0x01; // known to be local
    DialogView seen;
    int r = 0;
    {
        DialogDriver driver;
        driver.expect("messageDialog", [&](Widget dialog) {
            seen = read_dialog(dialog);
            press(XmMessageBoxGetChild(dialog, XmDIALOG_OK_BUTTON));
            return true;
        });
        r = s.plugin.fn<int(VtrContext*, DeviceRecord*, int16_t)>("MachineNotReady")(&s.ctx(),
                                                                                     nullptr, 1);
    }
    EXPECT_EQ(r, 930);
    EXPECT_EQ(seen.message, "Video machine not responding:\nSwitch Local/Remote switch to 9-pin "
                            "Remote.");
}

} // namespace
