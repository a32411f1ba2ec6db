// The settings file: its format, the folder it lives in, atomic replacement that
// survives a kill in the middle of a write, and the link to the private data.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <cstdlib>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "program_runner.h"
#include "settings_file.h"
#include "settings_store.h"

namespace {

using namespace vdxhost;
using hosttest::TempDir;

// Sets an environment variable for one test and puts the old value back.
struct EnvVar {
    // The old value is copied into before at once, since setenv may invalidate the pointer getenv
    // returned. A null value unsets the variable.
    EnvVar(const char* name, const char* value) : name(name) {
        const char* old = std::getenv(name);
        had = old != nullptr;
        if (had) before = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (had)
            setenv(name, before.c_str(), 1);
        else
            unsetenv(name);
    }
    const char* name;
    bool had = false;
    std::string before;
};

// The texts need escaping: a backslash and a '#', then a newline, a control byte and a byte above
// 0x7F. Key 3's text also begins like a negative number.
Settings sample() {
    return {{1, integer_setting(7)},
            {2, text_setting("/dev/serial/by-id/usb-FTDI_9pin\\port #1")},
            {3, text_setting("-3\nsecond line\x01\xE9")}};
}

TEST(SettingsFile, RoundTripsIntegersAndTextsByteForByte) {
    Settings in = sample();
    std::string text = format_settings(in);
    // The second line must start where the first line's newline is, and its backslash must be
    // written doubled.
    EXPECT_EQ(text.find("\n2 text /dev/serial/by-id/usb-FTDI_9pin\\\\port #1\n"),
              text.find('\n', text.find("1 integer 7")))
        << text;
    Settings out;
    std::string error;
    ASSERT_TRUE(parse_settings(text, &out, &error)) << error;
    EXPECT_EQ(out, in);
    // Empty text parses to no settings. Comments and blank lines are skipped, and "3 text " with
    // nothing after the space is an empty text.
    ASSERT_TRUE(parse_settings("", &out, &error));
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(parse_settings("# note\n\n3 text \n", &out, &error)) << error;
    EXPECT_EQ(out, (Settings{{3, text_setting("")}}));
}

TEST(SettingsFile, RefusesTextThatIsNotASettingsFile) {
    // Each is refused for one fault: a missing or non-numeric integer, key 4 or 0, an unknown
    // kind, an unknown or cut escape, a repeated key, an escaped zero byte, no final newline, or a
    // line that is not a setting.
    const char* bad[] = {
        "1 integer\n",      "1 integer x\n", "4 integer 1\n",
        "0 text a\n",       "2 words a\n",   "2 text a\\q\n",
        "2 text a\\x4\n",   "2 text a\\\n",  "1 integer 1\n1 integer 2\n",
        "2 text a\\x00b\n", "1 integer 1",   "garbage\n",
    };
    for (const char* text : bad) {
        Settings out = sample();
        std::string error;
        EXPECT_FALSE(parse_settings(text, &out, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        // A refused parse leaves the caller's settings as they were.
        EXPECT_EQ(out, sample()) << text;
    }
}

TEST(SettingsFile, LivesUnderTheConfigFolderNamedAfterThePlugin) {
    {
        EnvVar xdg("XDG_CONFIG_HOME", "/tmp/cfg");
        // The file is named after the plug-in file, with its folder dropped and .so replaced by
        // .settings, in vdxhost under the config folder.
        EXPECT_EQ(settings_path("/opt/lib/vdxhost/TW_TickwellSGI.so"),
                  "/tmp/cfg/vdxhost/TW_TickwellSGI.settings");
    }
    {
        EnvVar xdg("XDG_CONFIG_HOME", nullptr);
        EnvVar home("HOME", "/home/ed");
        EXPECT_EQ(settings_path("stub.so"), "/home/ed/.config/vdxhost/stub.settings");
    }
    {
        // A relative XDG_CONFIG_HOME is to be ignored.
        EnvVar xdg("XDG_CONFIG_HOME", "cfg");
        EnvVar home("HOME", "/home/ed");
        EXPECT_EQ(settings_dir(), "/home/ed/.config/vdxhost");
    }
}

TEST(SettingsFile, SavesIntoANewFolderAndLoadsBack) {
    TempDir dir;
    std::string path = dir.path + "/a/b/vdxhost/x.settings";
    Settings out;
    std::string error;
    // A missing file loads as Absent, and the save then makes every missing folder on the way.
    EXPECT_EQ(load_settings(path, &out, &error), LoadResult::Absent);
    ASSERT_TRUE(save_settings(path, sample(), &error)) << error;
    EXPECT_EQ(load_settings(path, &out, &error), LoadResult::Loaded) << error;
    EXPECT_EQ(out, sample());
    // Nothing but the file is left in its folder.
    EXPECT_EQ(hosttest::read_file(path), format_settings(sample()));
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path + "/a/b/vdxhost")) {
        (void)e;
        ++entries;
    }
    // A single entry means the save left no temporary file beside the settings file.
    EXPECT_EQ(entries, 1);

    // A line cut off without its newline loads as Damaged, and the error names the file.
    hosttest::write_file(path, "2 text half-writ");
    EXPECT_EQ(load_settings(path, &out, &error), LoadResult::Damaged);
    EXPECT_NE(error.find(path), std::string::npos) << error;

    EXPECT_FALSE(save_settings("/dev/null/vdxhost/x.settings", sample(), &error));
    EXPECT_NE(error.find("/dev/null"), std::string::npos) << error;
}

TEST(SettingsFile, AKillInTheMiddleOfAWriteLeavesTheOldOrTheNewFile) {
    TempDir dir;
    std::string path = dir.path + "/x.settings";
    Settings a = sample();
    // b's 20000-byte text makes each save long enough for a kill to land inside a write.
    Settings b = {{1, integer_setting(2)}, {2, text_setting(std::string(20000, 'b'))}};
    std::string error;
    ASSERT_TRUE(save_settings(path, a, &error)) << error;
    // The fixed seed repeats the same kill times on every run.
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child saves a and b alternately until killed and never leaves this loop.
            for (int i = 0;; ++i) save_settings(path, i % 2 ? a : b, &error);
        }
        usleep(std::uniform_int_distribution<int>(0, 20000)(random));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        Settings out;
        // Wherever the kill landed, the file must load whole as one of the two settings.
        ASSERT_EQ(load_settings(path, &out, &error), LoadResult::Loaded) << error;
        EXPECT_TRUE(out == a || out == b) << "round " << round;
    }
}

TEST(SettingsFile, ASettingOfTheWrongKindIsLeftOutAndNamed) {
    Settings out;
    std::string error, ignored;
    // A setting of the wrong kind is no parse error. It is left out, and a line naming its line
    // and key goes to ignored: key 3 stores text and key 1 an integer.
    ASSERT_TRUE(parse_settings("1 integer 1\n2 text /dev/a\n3 integer 5\n", &out, &error, &ignored))
        << error;
    EXPECT_EQ(out, (Settings{{1, integer_setting(1)}, {2, text_setting("/dev/a")}}));
    EXPECT_NE(ignored.find("line 3: key 3 holds an integer where text is stored"),
              std::string::npos)
        << ignored;
    ASSERT_TRUE(parse_settings("1 text 1\n", &out, &error, &ignored)) << error;
    EXPECT_TRUE(out.empty());
    EXPECT_NE(ignored.find("key 1 holds text where an integer is stored"), std::string::npos)
        << ignored;
}

// What is not a regular file of at most 64 KiB is refused at once, unopened or
// unread past the limit, and left as it is.
TEST(SettingsFile, RefusesAnythingButASmallRegularFileAtOnce) {
    TempDir dir;
    std::string fifo = dir.path + "/fifo.settings";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string zero = dir.path + "/zero.settings";
    // The link leads to /dev/zero, which would never end if read.
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    std::string large = dir.path + "/large.settings";
    std::string limit = dir.path + "/limit.settings";
    std::string lines = "1 integer 1\n2 text /dev/a\n";
    // Comment lines up to exactly 64 KiB, then one byte more.
    std::string full = lines + "#" + std::string(64 * 1024 - lines.size() - 2, 'x') + "\n";
    ASSERT_EQ(full.size(), 65536u);
    hosttest::write_file(limit, full);
    hosttest::write_file(large, full + "\n");
    struct Case {
        std::string path;
        LoadResult result;
        const char* why;
    } cases[] = {
        {fifo, LoadResult::Refused, "not a regular file"},
        {zero, LoadResult::Refused, "not a regular file"},
        {"/dev/tty", LoadResult::Refused, "not a regular file"},
        {large, LoadResult::Refused, "larger than 64 KiB"},
        {limit, LoadResult::Loaded, ""},
    };
    for (const Case& c : cases) {
        Settings out;
        std::string error;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(load_settings(c.path, &out, &error), c.result) << c.path;
        // Liveness only: a FIFO without a writer would block an ordinary open for ever.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.path;
        // For the loaded case why is empty, which find matches at position 0.
        EXPECT_NE(error.find(c.why), std::string::npos) << c.path << ": " << error;
    }
}

class SettingsStore : public ::testing::Test {
  protected:
    // attach_settings keeps state outside the fixture, so each test detaches and clears the
    // private data for the next one.
    void TearDown() override {
        detach_settings();
        forget_all_private_data();
    }
    // The text's address is passed as the intptr_t value of a text setting.
    int32_t set_text(int32_t key, const char* text) {
        return VDX_SetData(&rec, key, VDX_KIND_TEXT, 0, reinterpret_cast<intptr_t>(text));
    }
    TempDir dir;
    std::string path = dir.path + "/vdxhost/stub.settings";
    DeviceRecord rec{};
};

TEST_F(SettingsStore, RestoresTheFileAndWritesEveryChange) {
    std::string error;
    ASSERT_TRUE(save_settings(path, sample(), &error)) << error;
    ASSERT_EQ(attach_settings(&rec, path, &error), LoadResult::Loaded);
    // Restoring a file sets the state to 1; with no file it stays 0.
    EXPECT_EQ(VDX_GetState(&rec), 1);
    intptr_t value = 0;
    ASSERT_EQ(VDX_GetData(&rec, 1, 0, 0, &value), 0);
    EXPECT_EQ(value, 7);

    // Each change is saved at once, and unchanged keys keep their values on disk.
    ASSERT_EQ(set_text(3, "12"), 0);
    Settings onDisk;
    ASSERT_EQ(load_settings(path, &onDisk, &error), LoadResult::Loaded);
    EXPECT_EQ(onDisk.at(3), text_setting("12"));
    EXPECT_EQ(onDisk.at(2), sample().at(2));

    // After detaching, changes stay in memory only.
    detach_settings();
    ASSERT_EQ(set_text(3, "4"), 0);
    ASSERT_EQ(load_settings(path, &onDisk, &error), LoadResult::Loaded);
    EXPECT_EQ(onDisk.at(3), text_setting("12"));
}

TEST_F(SettingsStore, ATransientDeviceIsNeverWritten) {
    std::string error;
    ASSERT_TRUE(
        save_settings(path, {{1, integer_setting(1)}, {2, text_setting("/dev/ttyS0")}}, &error));
    ASSERT_EQ(attach_settings(&rec, path, &error), LoadResult::Loaded);
    // A device equal to the transient one is held in memory only and the stored device stays on
    // disk, while other keys are still written.
    set_transient_device("/dev/pts/9");
    ASSERT_EQ(set_text(2, "/dev/pts/9"), 0);
    ASSERT_EQ(set_text(3, "-2"), 0);
    Settings onDisk;
    ASSERT_EQ(load_settings(path, &onDisk, &error), LoadResult::Loaded);
    EXPECT_EQ(onDisk.at(2), text_setting("/dev/ttyS0"));
    EXPECT_EQ(onDisk.at(3), text_setting("-2"));
    // The plug-in still reads the device it was given.
    intptr_t value = 0;
    ASSERT_EQ(VDX_GetData(&rec, 2, 0, 0, &value), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(value), "/dev/pts/9");
    // A device chosen by the user replaces it.
    ASSERT_EQ(set_text(2, "/dev/ttyUSB0"), 0);
    ASSERT_EQ(load_settings(path, &onDisk, &error), LoadResult::Loaded);
    EXPECT_EQ(onDisk.at(2), text_setting("/dev/ttyUSB0"));
}

TEST_F(SettingsStore, WithoutAStoredDeviceATransientOneLeavesNone) {
    std::string error;
    ASSERT_EQ(attach_settings(&rec, path, &error), LoadResult::Absent);
    EXPECT_EQ(VDX_GetState(&rec), 0);
    set_transient_device("/dev/pts/9");
    // Neither InitData nor a port id with only the transient device writes a file.
    ASSERT_EQ(VDX_InitData(&rec, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0), 0);
    EXPECT_FALSE(hosttest::file_exists(path)); // nothing to keep yet
    ASSERT_EQ(VDX_SetData(&rec, 1, VDX_KIND_INTEGER, 0, 1), 0);
    ASSERT_EQ(set_text(2, "/dev/pts/9"), 0);
    EXPECT_FALSE(hosttest::file_exists(path)); // a port id alone would not restore
}

TEST_F(SettingsStore, AFileWithoutPortIdAndDeviceIsNotRestored) {
    std::string error;
    // Each lacks an integer port id under key 1 or a text device under key 2. The third has key 1
    // as text, which is left out as the wrong kind. Each loads as Damaged and leaves the state at
    // 0.
    for (const Settings& partial :
         {Settings{{1, integer_setting(1)}}, Settings{{2, text_setting("/dev/ttyS0")}},
          Settings{{1, text_setting("1")}, {2, text_setting("/dev/a")}},
          Settings{{3, text_setting("4")}}}) {
        ASSERT_TRUE(save_settings(path, partial, &error)) << error;
        EXPECT_EQ(attach_settings(&rec, path, &error), LoadResult::Damaged);
        EXPECT_NE(error.find("no port id and device"), std::string::npos) << error;
        EXPECT_EQ(VDX_GetState(&rec), 0);
        detach_settings();
    }
}

TEST_F(SettingsStore, AFailedWriteIsReportedOnceAndTheRunGoesOn) {
    std::string error;
    // A folder that cannot be made: under a device file.
    ASSERT_NE(attach_settings(&rec, "/dev/null/vdxhost/stub.settings", &error), LoadResult::Loaded);
    ASSERT_EQ(VDX_InitData(&rec, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0), 0);
    ASSERT_EQ(VDX_SetData(&rec, 1, VDX_KIND_INTEGER, 0, 1), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(set_text(2, "/dev/a"), 0);
    EXPECT_EQ(set_text(2, "/dev/b"), 0);
    std::string err = testing::internal::GetCapturedStderr();
    // Two failing saves give a single line on standard error.
    EXPECT_EQ(hosttest::lines_of(err).size(), 1u) << err;
    EXPECT_NE(err.find("cannot save settings"), std::string::npos) << err;
    intptr_t value = 0;
    ASSERT_EQ(VDX_GetData(&rec, 2, 0, 0, &value), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(value), "/dev/b");
}

TEST_F(SettingsStore, ARefusedFileIsNeverReplaced) {
    std::string fifo = dir.path + "/vdxhost/stub.settings";
    std::filesystem::create_directories(dir.path + "/vdxhost");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    EXPECT_EQ(attach_settings(&rec, fifo, &error), LoadResult::Refused);
    ASSERT_EQ(VDX_InitData(&rec, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0), 0);
    ASSERT_EQ(VDX_SetData(&rec, 1, VDX_KIND_INTEGER, 0, 1), 0);
    ASSERT_EQ(set_text(2, "/dev/a"), 0);
    struct stat st {};
    // lstat looks at the path itself, which must still be the FIFO after changes that would
    // otherwise be saved.
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SettingsStore, ADamagedFileIsKeptAsideAndTheMessageSaysWhere) {
    std::filesystem::create_directories(dir.path + "/vdxhost");
    hosttest::write_file(path, "1 integer 1\n2 text /dev/a\ngarbage\n");
    std::string error;
    EXPECT_EQ(attach_settings(&rec, path, &error), LoadResult::Damaged);
    EXPECT_NE(error.find("line 3"), std::string::npos) << error;
    // The damaged content is kept as path plus .bad, and a new file is then written at path
    // without touching the copy.
    EXPECT_NE(error.find("kept as " + path + ".bad"), std::string::npos) << error;
    EXPECT_EQ(hosttest::read_file(path + ".bad"), "1 integer 1\n2 text /dev/a\ngarbage\n");
    ASSERT_EQ(VDX_InitData(&rec, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0), 0);
    ASSERT_EQ(VDX_SetData(&rec, 1, VDX_KIND_INTEGER, 0, 1), 0);
    ASSERT_EQ(set_text(2, "/dev/b"), 0);
    Settings onDisk;
    ASSERT_EQ(load_settings(path, &onDisk, &error), LoadResult::Loaded) << error;
    EXPECT_EQ(onDisk.at(2), text_setting("/dev/b"));
    EXPECT_EQ(hosttest::read_file(path + ".bad"), "1 integer 1\n2 text /dev/a\ngarbage\n");
}

// An integer where the plug-in stores text: a line on standard error, the rest
// restored, and a caller naming the kind it expects never gets the integer.
TEST_F(SettingsStore, AnIntegerWhereTextIsStoredIsLeftOut) {
    std::filesystem::create_directories(dir.path + "/vdxhost");
    hosttest::write_file(path, "1 integer 1\n2 text /dev/a\n3 integer 5\n");
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_EQ(attach_settings(&rec, path, &error), LoadResult::Loaded) << error;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(hosttest::lines_of(err).size(), 1u) << err;
    EXPECT_NE(err.find("key 3 holds an integer where text is stored; ignored"), std::string::npos)
        << err;
    intptr_t value = 0;
    // Key 3's integer was left out, so a text request finds nothing. Once an integer is set there,
    // a text request gets kBadKind, as it does for key 1's integer.
    EXPECT_EQ(VDX_GetData(&rec, 3, VDX_KIND_TEXT, 0, &value), kNotSet);
    ASSERT_EQ(VDX_SetData(&rec, 3, VDX_KIND_INTEGER, 0, 5), 0);
    EXPECT_EQ(VDX_GetData(&rec, 3, VDX_KIND_TEXT, 0, &value), kBadKind);
    EXPECT_EQ(VDX_GetData(&rec, 1, VDX_KIND_TEXT, 0, &value), kBadKind);
    EXPECT_EQ(VDX_GetData(&rec, 1, VDX_KIND_INTEGER, 0, &value), 0);
    EXPECT_EQ(value, 1);
}

} // namespace
