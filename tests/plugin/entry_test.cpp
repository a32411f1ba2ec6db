// The plug-in's entry points as a host meets them: the property list, the
// selectors and commands of xDevice, the settings kept in the host's private
// data, and what the module leaves behind when it is released and unloaded.
#include <gtest/gtest.h>

#include <sstream>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "deck_session.h"
#include "output_capture.h"
#include "testhost.h"

using namespace plugintest;

namespace {

constexpr int32_t kFeatures = 0x1000FFE8;

const char* Str(intptr_t v) {
    return reinterpret_cast<const char*>(v);
}

std::string stored_text(const DeviceRecord* rec, int32_t key) {
    std::string text;
    return testhost::stored_text(rec, key, &text) ? text : "<absent>";
}

intptr_t stored_integer(const DeviceRecord* rec, int32_t key) {
    intptr_t v = -12345;
    testhost::stored_integer(rec, key, &v);
    return v;
}

// Gives the record private data as a host that has seen the plug-in before would.
void store_settings(DeviceRecord* rec, intptr_t portId, const char* path, const char* calibration) {
    ASSERT_EQ(VDX_InitData(rec, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0), 0);
    ASSERT_EQ(VDX_SetData(rec, 1, VDX_KIND_INTEGER, 0, portId), 0);
    ASSERT_EQ(VDX_SetData(rec, 2, VDX_KIND_TEXT, 0, reinterpret_cast<intptr_t>(path)), 0);
    if (calibration) {
        ASSERT_EQ(VDX_SetData(rec, 3, VDX_KIND_TEXT, 0, reinterpret_cast<intptr_t>(calibration)),
                  0);
    }
}

TEST(Entry, PropertyListForHostsOfVersionOneOrLater) {
    Plugin p;
    auto props = p.fn<const VDXProperty*(uint32_t)>("VDX_PluginProperties");
    EXPECT_EQ(props(0xFFFF), nullptr);
    const VDXProperty* list = props(0x10000);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(props(0x20000), list);
    ASSERT_EQ(list[0].key, 1000);
    EXPECT_EQ(list[0].value, 0x10000);
    EXPECT_EQ(list[1].key, 1900);
    EXPECT_EQ(list[1].value, 0x44657643); // 'DevC'
    EXPECT_EQ(list[2].key, 2000);
    EXPECT_EQ(list[2].value, 0x10009);
    EXPECT_EQ(list[3].key, 2200);
    EXPECT_STREQ(Str(list[3].value), "Brennik");
    EXPECT_EQ(list[4].key, 1800);
    EXPECT_STREQ(Str(list[4].value), "Tarnwick Tickwell  ");
    EXPECT_EQ(list[5].key, 1300);
    EXPECT_STREQ(Str(list[5].value), "xDevice");
    EXPECT_EQ(list[6].key, 0);
    EXPECT_EQ(list[6].value, 0);
}

// The dynamic symbols of a module: what it defines (functions and data apart)
// and the host functions it leaves undefined.
struct Exports {
    std::set<std::string> functions, data, undefinedVdx;
};

Exports exports_of(const char* path) {
    Exports e;
    std::string cmd = std::string("nm -D ") + path;
    FILE* nm = popen(cmd.c_str(), "r");
    EXPECT_NE(nm, nullptr);
    if (!nm) return e;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        // "address type name", or "type name" for an undefined symbol.
        char a[400] = {}, b[400] = {}, c[400] = {};
        int n = std::sscanf(line, "%399s %399s %399s", a, b, c);
        if (n < 2) continue;
        char type = n == 3 ? b[0] : a[0];
        std::string name = n == 3 ? c : b;
        if (type == 'U' && name.rfind("VDX_", 0) == 0) e.undefinedVdx.insert(name);
        if (type == 'T' || type == 'W' || type == 'i') e.functions.insert(name);
        if (std::strchr("BDGRSV", type)) e.data.insert(name);
    }
    EXPECT_EQ(pclose(nm), 0);
    return e;
}

// The module a host loads offers its functions and the four text tables and
// nothing else: none of its state, no C++ or serial-library names. The host's
// VDX_ functions stay undefined in it.
TEST(Entry, ModuleExportsOnlyItsFunctionsAndTextTablesAndLeavesTheHostsUndefined) {
    Exports e = exports_of(product_module_path());
    for (const char* name :
         {"xDevice", "VDX_PluginProperties", "FramesToSmpteTime", "BuildCmdString",
          "TWOpenUnixPort", "send1", "readresp", "DoLocate", "GetDeckNews", "TW_ScanCaptures"})
        EXPECT_TRUE(e.functions.count(name)) << name;
    EXPECT_EQ(e.data, (std::set<std::string>{"AlertStrings", "DebugStrs", "DrvrErrorStrs",
                                             "VtrErrorStrs"}));
    for (const std::string& name : e.functions) {
        EXPECT_NE(name.rfind("_Z", 0), 0u) << "C++ name exported: " << name;
        EXPECT_NE(name.rfind("ts", 0), 0u) << "serial library exported: " << name;
        EXPECT_NE(name, "dmGetUST");
        EXPECT_NE(name.rfind("VDX_", 0) == 0 && name != "VDX_PluginProperties", true)
            << "host function defined: " << name;
    }
    EXPECT_EQ(e.undefinedVdx,
              (std::set<std::string>{"VDX_DevCheckAbort", "VDX_DevResume", "VDX_DevSuspend",
                                     "VDX_DispatchEvent", "VDX_GetData", "VDX_GetDialogParent",
                                     "VDX_GetState", "VDX_InitData", "VDX_SetData"}));

    // The tests' build of it: the same functions, and the state besides.
    Exports t = exports_of(module_path());
    EXPECT_EQ(t.functions, e.functions);
    EXPECT_TRUE(t.data.count("localdata"));
    EXPECT_TRUE(t.data.count("devname"));
}

TEST(Entry, InitOpensThePortAndStoresTheDevice) {
    DeckSession s;
    s.use_deck_line();
    DeviceRecord rec{};
    EXPECT_EQ(s.plugin.xDevice(dsInit, &rec), 0);
    EXPECT_EQ(s.rpOK(), 1);
    EXPECT_EQ(s.wpOK(), 1);
    EXPECT_EQ(VDX_GetState(&rec), 1);
    EXPECT_EQ(stored_integer(&rec, 1), 0);
    EXPECT_EQ(stored_text(&rec, 2), s.served.path());
    EXPECT_EQ(stored_text(&rec, 3), "<absent>");
    EXPECT_EQ(s.plugin.command(cmdGetFeatures, &rec), 0);
    EXPECT_EQ(rec.features, kFeatures);
    EXPECT_EQ(s.plugin.xDevice(dsCleanup, &rec), 0);
    EXPECT_EQ(s.rpOK(), 0);
    EXPECT_EQ(s.wpOK(), 0);
}

TEST(Entry, InitWithAnUnopenableDeviceStillSucceedsWithTheDefaults) {
    DeckSession s;
    std::strcpy(s.devname(), "/nonexistent/tty");
    DeviceRecord rec{};
    int32_t result = -1;
    capture_output([&] { result = s.plugin.xDevice(dsInit, &rec); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.rpOK(), 0);
    EXPECT_EQ(stored_integer(&rec, 1), 1);
    EXPECT_EQ(stored_text(&rec, 2), "/dev/ttyts2");
    EXPECT_STREQ(s.devname(), "/dev/ttyts2");
}

TEST(Entry, HostErrorsArePassedUpUnchanged) {
    struct Case {
        testhost::Call call;
        uint32_t selector;
        bool stored;
    } cases[] = {
        {testhost::Call::InitData, dsInit, false},
        {testhost::Call::SetData, dsInit, false},
        {testhost::Call::GetData, dsCommand, true},
        {testhost::Call::InitData, dsCommand, false},
    };
    for (const Case& c : cases) {
        DeckSession s;
        std::strcpy(s.devname(), "/nonexistent/tty");
        DeviceRecord rec{};
        if (c.stored) store_settings(&rec, 1, "/nonexistent/tty", nullptr);
        testhost::fail(c.call, 4711);
        int32_t result = 0;
        capture_output([&] { result = s.plugin.command(cmdGetFeatures, &rec); });
        if (c.selector == dsInit) capture_output([&] { result = s.plugin.xDevice(dsInit, &rec); });
        EXPECT_EQ(result, 4711) << int(c.call) << " " << c.selector;
        EXPECT_EQ(rec.features, 0) << "a failed restore stops the command";
    }
}

TEST(Entry, CommandsAndSelectorsWithoutAnActionReturnZeroAndChangeNothing) {
    DeckSession s;
    DeviceRecord rec{};
    ASSERT_EQ(s.plugin.command(cmdGetFeatures, &rec), 0); // private data now exists
    rec.features = 0;
    DeviceRecord before = rec;
    for (uint16_t command : {6, 7, 8, 12, 500}) {
        rec.command = command;
        before.command = command;
        EXPECT_EQ(s.plugin.xDevice(dsCommand, &rec), 0) << command;
        EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0) << command;
    }
    for (uint32_t selector : {6u, 99u, 0xFFFFFFFFu, uint32_t(dsQuiet)}) {
        EXPECT_EQ(s.plugin.xDevice(selector, &rec), 0) << selector;
        EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0) << selector;
    }
}

TEST(Entry, EveryCallRemembersANonZeroClockSample) {
    DeckSession s;
    auto& pair = s.plugin.var<int64_t[2]>("LastKnownGoodPair");
    DeviceRecord rec{};
    rec.ust = 5'000'000'000;
    rec.msc = 300;
    EXPECT_EQ(s.plugin.xDevice(dsQuiet, &rec), 0);
    EXPECT_EQ(pair[0], 5'000'000'000);
    EXPECT_EQ(pair[1], 300);
    rec.ust = 0;
    rec.msc = 999;
    EXPECT_EQ(s.plugin.xDevice(77, &rec), 0);
    EXPECT_EQ(pair[1], 300) << "a sample without a UST is no sample";
}

TEST(Entry, NullRecordIsRefused) {
    DeckSession s;
    for (uint32_t selector : {dsInit, dsSetup, dsCommand, dsCleanup, dsRestart, dsQuiet})
        EXPECT_EQ(s.plugin.xDevice(selector, nullptr), 2) << selector;
}

TEST(Entry, StoredSettingsAreRestoredByTheFirstCommand) {
    DeckSession s;
    DeviceRecord rec{};
    store_settings(&rec, 5, s.served.path().c_str(), "12");
    EXPECT_EQ(s.plugin.command(cmdGetFeatures, &rec), 0);
    EXPECT_EQ(rec.features, kFeatures);
    EXPECT_EQ(s.plugin.var<int32_t>("iFudge"), 12);
    EXPECT_EQ(s.plugin.var<int32_t>("twPortID"), 5);
    EXPECT_STREQ(s.devname(), s.served.path().c_str());
    EXPECT_EQ(stored_integer(&rec, 1), 5) << "written back unchanged";
    EXPECT_EQ(stored_text(&rec, 2), s.served.path());
    EXPECT_EQ(s.rpOK(), 0) << "a command does not open the port";
}

TEST(Entry, CalibrationTextsReadAsLeadingSignAndDigits) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"12", 12},
                 {"-3", -3},
                 {"+4", 4},
                 {"7 frames", 7},
                 {"abc", 0},
                 {"", 99} /* empty: unchanged */,
                 {"99999999999", 2147483647}};
    for (const Case& c : cases) {
        DeckSession s;
        s.plugin.var<int32_t>("iFudge") = 99;
        DeviceRecord rec{};
        store_settings(&rec, 1, "/dev/ttyts2", c.text);
        EXPECT_EQ(s.plugin.command(cmdGetFeatures, &rec), 0);
        EXPECT_EQ(s.plugin.var<int32_t>("iFudge"), c.value) << '"' << c.text << '"';
    }
}

// A setting stored as the other kind (a host or a hand-edited file put an
// integer where the plug-in keeps text, or the reverse) is never used as that
// kind: it counts as absent, with one line on standard error.
TEST(Entry, ASettingOfTheOtherKindIsTakenAsAbsent) {
    {
        DeckSession s;
        s.plugin.var<int32_t>("iFudge") = 99;
        DeviceRecord rec{};
        store_settings(&rec, 1, s.served.path().c_str(), nullptr);
        ASSERT_EQ(VDX_SetData(&rec, 3, VDX_KIND_INTEGER, 0, 5), 0);
        int32_t r = -1;
        Output o = capture_output([&] { r = s.plugin.command(cmdGetFeatures, &rec); });
        EXPECT_EQ(r, 0);
        EXPECT_EQ(s.plugin.var<int32_t>("iFudge"), 99) << "no calibration read";
        EXPECT_EQ(o.err, "TW_Tickwell: the stored calibration (key 3) is an integer, not a "
                         "text; ignored\n");
    }
    {
        // A device stored as an integer: absent, so the restore fails with the host's code.
        DeckSession s;
        DeviceRecord rec{};
        ASSERT_EQ(VDX_InitData(&rec, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0), 0);
        ASSERT_EQ(VDX_SetData(&rec, 1, VDX_KIND_INTEGER, 0, 1), 0);
        ASSERT_EQ(VDX_SetData(&rec, 2, VDX_KIND_INTEGER, 0, 12345), 0);
        int32_t r = 0;
        Output o = capture_output([&] { r = s.plugin.command(cmdGetFeatures, &rec); });
        EXPECT_EQ(r, testhost::kBadKind);
        EXPECT_EQ(o.err, "TW_Tickwell: the stored serial device (key 2) is an integer, not a "
                         "text; ignored\n");
    }
}

TEST(Entry, RestartRestoresTheSettingsAndReopensThePort) {
    DeckSession s;
    DeviceRecord rec{};
    store_settings(&rec, 9, s.served.path().c_str(), "-2");
    EXPECT_EQ(s.plugin.xDevice(dsRestart, &rec), 0);
    EXPECT_EQ(s.plugin.var<int32_t>("iFudge"), -2);
    EXPECT_STREQ(s.devname(), s.served.path().c_str());
    EXPECT_EQ(s.rpOK(), 1);
    EXPECT_EQ(s.wpOK(), 1);
    EXPECT_GE(s.wait_for_log(1).size(), 1u) << "probed";
}

TEST(Entry, AfterCleanupACommandRecreatesTheDefaultsWithThePortsClosed) {
    DeckSession s;
    s.use_deck_line();
    DeviceRecord first{};
    ASSERT_EQ(s.plugin.xDevice(dsInit, &first), 0);
    ASSERT_EQ(s.plugin.xDevice(dsCleanup, &first), 0);
    EXPECT_EQ(s.plugin.xDevice(dsCleanup, &first), 0) << "a second cleanup does nothing";
    DeviceRecord fresh{};
    EXPECT_EQ(s.plugin.command(cmdGetFeatures, &fresh), 0);
    EXPECT_EQ(fresh.features, kFeatures);
    EXPECT_EQ(stored_integer(&fresh, 1), 1);
    EXPECT_EQ(stored_text(&fresh, 2), "/dev/ttyts2");
    EXPECT_EQ(s.rpOK(), 0);
    EXPECT_EQ(s.wpOK(), 0);
}

TEST(Entry, DevicePathTooLongForTheDeviceBufferIsRefused) {
    DeckSession s;
    std::string longPath = "/dev/" + std::string(70, 'x');
    DeviceRecord rec{};
    store_settings(&rec, 1, longPath.c_str(), nullptr);
    Output o = capture_output([&] { EXPECT_EQ(s.plugin.command(cmdGetFeatures, &rec), 0); });
    EXPECT_STREQ(s.devname(), "/dev/ttyts2") << "the device stays as it was";
    EXPECT_NE(o.err.find("longer than 63 characters"), std::string::npos) << o.err;
}

TEST(Entry, InsertEditStampsTheRecordWithTheCurrentTime) {
    DeckSession s;
    DeviceRecord rec{};
    rec.timeCode = 1234;
    rec.hostWord40 = 0xCAFE;
    int64_t before = ust_now();
    EXPECT_EQ(s.plugin.command(cmdInsertEdit, &rec), 0);
    EXPECT_GE(rec.ust, before);
    EXPECT_LE(rec.ust, ust_now());
    EXPECT_EQ(rec.timeCode, 1234);
    EXPECT_EQ(rec.hostWord40, 0xCAFEu);
}

TEST(Entry, SelectorsAnnounceThemselvesWhenDebugging) {
    DeckSession s;
    s.plugin.var<int>("debug") = 1;
    std::strcpy(s.devname(), "/nonexistent/tty");
    DeviceRecord rec{};
    Output o = capture_output([&] {
        for (uint32_t selector : {dsInit, dsQuiet, dsRestart, dsCleanup})
            s.plugin.xDevice(selector, &rec);
    });
    std::string announced;
    std::istringstream lines(o.err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("case ", 0) == 0) announced += line + "\n";
    EXPECT_EQ(announced, "case dsInit:\ncase dsQuiet:\ncase dsRestart:\ncase dsCleanup:\n");
    EXPECT_EQ(o.out, "");
}

// Released and unloaded, the plug-in leaves no thread and no open line behind,
// whether or not the host released the device first.
TEST(Entry, CleanupAndUnloadLeaveNoThreadsOrOpenLines) {
    for (bool cleanup : {true, false}) {
        SCOPED_TRACE(cleanup ? "with dsCleanup" : "unloaded without dsCleanup");
        deckemu::ServedDeck deck;
        testhost::reset();
        int threads = thread_count();
        int fds = open_fd_count();
        {
            Plugin p;
            std::strcpy(&p.var<char>("devname"), deck.path().c_str());
            DeviceRecord rec{};
            ASSERT_EQ(p.xDevice(dsInit, &rec), 0);
            ASSERT_EQ(p.var<int>("rpOK"), 1);
            EXPECT_GT(thread_count(), threads);
            if (cleanup) {
                EXPECT_EQ(p.xDevice(dsCleanup, &rec), 0);
            }
        }
        EXPECT_TRUE(eventually(2000, [&] { return thread_count() == threads; }));
        EXPECT_EQ(open_fd_count(), fds);
        testhost::reset();
    }
}

} // namespace
