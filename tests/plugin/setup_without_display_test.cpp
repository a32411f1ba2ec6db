// The setup selector when the host has no display: its text goes to standard
// error and the setup goes on as if OK had been pressed on the stored device.
#include <gtest/gtest.h>

#include <unistd.h>

#include "deck_session.h"
#include "output_capture.h"
#include "testhost.h"

using namespace plugintest;

namespace {

TEST(SetupWithoutDisplay, DescribesTheSelectorAndReopensTheStoredDevice) {
    DeckSession s;
    DeviceRecord rec{};
    ASSERT_EQ(VDX_InitData(&rec, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0), 0);
    const std::string path = s.served.path();
    VDX_SetData(&rec, 2, VDX_KIND_TEXT, 0, reinterpret_cast<intptr_t>(path.c_str()));
    int32_t r = -1;
    Output o = capture_output([&] { r = s.plugin.xDevice(dsSetup, &rec); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(
        o.err.rfind("VTR Serial Port Selector\nSelect One: /dev/ttyts1 /dev/ttyts2\n" + path + "\n",
                    0),
        0u)
        << o.err;
    EXPECT_STREQ(s.devname(), path.c_str());
    EXPECT_EQ(s.rpOK(), 1);
}

TEST(SetupWithoutDisplay, AHostErrorBeforeTheSelectorIsReturnedAndNothingIsShown) {
    struct Case {
        const char* what;
        bool stored; // private data with a device before the setup
        testhost::Call failing;
    } cases[] = {
        {"the private data cannot be created", false, testhost::Call::InitData},
        {"the stored device cannot be read", true, testhost::Call::GetData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeckSession s;
        DeviceRecord rec{};
        if (c.stored) {
            ASSERT_EQ(VDX_InitData(&rec, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0), 0);
            VDX_SetData(&rec, 2, VDX_KIND_TEXT, 0,
                        reinterpret_cast<intptr_t>(s.served.path().c_str()));
        }
        testhost::fail(c.failing, 4711);
        int32_t r = 0;
        Output o = capture_output([&] { r = s.plugin.xDevice(dsSetup, &rec); });
        testhost::fail(c.failing, 0);
        EXPECT_EQ(r, 4711);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(testhost::suspend_count(), 0);
        EXPECT_EQ(s.rpOK(), 0) << "the port is not touched";
        sleep_ms(30);
        EXPECT_TRUE(s.frames_received().empty());
    }
}

TEST(SetupWithoutDisplay, AFreshRecordTakesTheDefaultDevice) {
    DeckSession s;
    DeviceRecord rec{};
    Output o = capture_output([&] { EXPECT_EQ(s.plugin.xDevice(dsSetup, &rec), 0); });
    EXPECT_NE(o.err.find("Select One: /dev/ttyts1 /dev/ttyts2\n/dev/ttyts2\n"), std::string::npos);
    std::string stored;
    EXPECT_TRUE(testhost::stored_text(&rec, 2, &stored));
    EXPECT_EQ(stored, "/dev/ttyts2");
    if (access("/dev/ttyts2", F_OK) != 0) {
        EXPECT_NE(o.err.find(" TW_Tickwell can't open serial port.  Maybe in use or getty.\n"),
                  std::string::npos);
    }
}

} // namespace
