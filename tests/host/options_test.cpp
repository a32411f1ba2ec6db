// vdxhost's command line: what it accepts, and what it refuses as a usage error.
#include <gtest/gtest.h>

#include <vector>

#include "options.h"

namespace {

using vdxhost::Options;

bool parse(std::vector<std::string> words, Options* o, std::string* error) {
    std::vector<char*> argv{const_cast<char*>("vdxhost")};
    for (auto& w : words) argv.push_back(w.data());
    return vdxhost::parse_options(int(argv.size()), argv.data(), o, error);
}

TEST(Options, AcceptsEveryCommandWithItsArguments) {
    struct Case {
        std::vector<std::string> words;
        std::string command;
    };
    const Case cases[] = {
        {{"status"}, "status"},
        {{"features"}, "features"},
        {{"play"}, "play"},
        {{"stop"}, "stop"},
        {{"still"}, "still"},
        {{"ff"}, "ff"},
        {{"rew"}, "rew"},
        {{"record"}, "record"},
        {{"step"}, "step"},
        {{"back"}, "back"},
        {{"setup"}, "setup"},
        {{"watch"}, "watch"},
        {{"shuttle", "50"}, "shuttle"},
        {{"goto", "01:00:10:00"}, "goto"},
        {{"locate", "01:10:00;00"}, "locate"},
        {{"goto", "1:2:3:4"}, "goto"},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        EXPECT_TRUE(parse(c.words, &o, &error)) << c.words[0] << ": " << error;
        EXPECT_EQ(o.command, c.command);
    }
}

TEST(Options, ReadsOptionsBeforeAndAfterTheCommand) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse({"--plugin", "/p/x.so", "--gui", "locate", "01:00:00:00", "--preroll", "8",
                       "--device=/dev/ttyUSB0"},
                      &o, &error))
        << error;
    EXPECT_EQ(o.plugin, "/p/x.so");
    EXPECT_EQ(o.device, "/dev/ttyUSB0");
    EXPECT_TRUE(o.gui);
    EXPECT_EQ(o.timecode, "01:00:00:00");
    EXPECT_EQ(o.preroll, 8);

    ASSERT_TRUE(parse({"locate", "01:00:00:00"}, &o, &error));
    EXPECT_EQ(o.preroll, 5);
    ASSERT_TRUE(parse({"--emulate", "watch", "--log", "out.csv"}, &o, &error));
    EXPECT_TRUE(o.emulate);
    EXPECT_EQ(o.logFile, "out.csv");

    ASSERT_TRUE(
        parse({"-v", "status", "--json", "--emulate-args", "--rate 25 --local"}, &o, &error))
        << error;
    EXPECT_TRUE(o.verbose);
    EXPECT_TRUE(o.json);
    EXPECT_TRUE(o.emulate) << "the emulator's conditions imply an emulated deck";
    EXPECT_EQ(o.emulateArgs, "--rate 25 --local");

    ASSERT_TRUE(parse({"ports"}, &o, &error)) << error;
    EXPECT_FALSE(o.probe);
    EXPECT_TRUE(o.paths.empty());
    ASSERT_TRUE(parse({"ports", "--probe", "/dev/ttyUSB0", "/dev/pts/4"}, &o, &error)) << error;
    EXPECT_TRUE(o.probe);
    EXPECT_EQ(o.paths, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/pts/4"}));
}

TEST(Options, ShuttleSpeedIsSignedAndANegativeOneIsNoOption) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse({"shuttle", "-50"}, &o, &error)) << error;
    EXPECT_EQ(o.shuttleSpeed, -50);
    ASSERT_TRUE(parse({"--device", "/dev/x", "shuttle", "--", "-32768"}, &o, &error)) << error;
    EXPECT_EQ(o.shuttleSpeed, -32768);
    ASSERT_TRUE(parse({"shuttle", "32767"}, &o, &error)) << error;
    EXPECT_EQ(o.shuttleSpeed, 32767);
}

// Typed as deckemu --start takes them: one or two digits a field, each separator
// ':', ';' or '.'.
TEST(Options, TypedTimecodesTakeShortFieldsAndAnyOfTheThreeSeparators) {
    for (const char* tc : {"01:10:00:00", "01:10:00;00", "01:10:00.00", "1:2:3:4", "1:10:0;0",
                           "01;10;00;00", "1.10.00.00"}) {
        Options o;
        std::string error;
        EXPECT_TRUE(parse({"goto", tc}, &o, &error)) << tc << ": " << error;
        EXPECT_EQ(o.timecode, tc);
    }
}

TEST(Options, RefusesWhatIsNotAValidCommandLine) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"rewind"},
        {"status", "now"},
        {"goto"},
        {"goto", "01:00:00"},
        {"goto", "001:00:00:00"},
        {"goto", "1:00:00:00:00"},
        {"goto", "1:00:00:"},
        {"goto", " 1:00:00:00"},
        {"goto", "01-00-00-00"},
        {"goto", "01:00:00;0x"},
        {"goto", "+1:00:00:00"},
        {"locate", "01:00:00:00", "--preroll"},
        {"locate", "01:00:00:00", "--preroll", "five"},
        {"locate", "01:00:00:00", "--preroll", "-3"},
        {"status", "--preroll", "5"},
        {"status", "--log", "x.csv"},
        {"shuttle"},
        {"shuttle", "fast"},
        {"shuttle", "40000"},
        {"shuttle", "1.5"},
        {"--device"},
        {"--device", "/dev/a", "--emulate", "status"},
        {"--emulate", "setup"},
        {"--verbose=2", "status"},
        {"status", "--probe"},
        {"play", "--json"},
        {"--device", "/dev/a", "--emulate-args", "--local", "status"},
        {"status", "-x"},
        {"--vers"},
        {"--dev", "/dev/a", "status"},
        {"--help=all"},
    };
    for (const auto& words : cases) {
        Options o;
        std::string error;
        std::string shown;
        for (const auto& w : words) shown += w + " ";
        EXPECT_FALSE(parse(words, &o, &error)) << shown;
        EXPECT_FALSE(error.empty()) << shown;
    }
}

TEST(Options, HelpWinsAndTheUsageListsEveryCommand) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse({"--help"}, &o, &error));
    EXPECT_TRUE(o.help);
    ASSERT_TRUE(parse({"bogus", "-h"}, &o, &error));
    EXPECT_TRUE(o.help);
    ASSERT_TRUE(parse({"--version"}, &o, &error));
    EXPECT_TRUE(o.version);
    std::string usage = vdxhost::usage_text();
    for (const char* c :
         {"status",     "watch", "play",     "stop",          "still",    "ff",        "rew",
          "record",     "step",  "back",     "shuttle SPEED", "goto TC",  "locate TC", "--preroll",
          "--log FILE", "setup", "features", "--plugin",      "--device", "--emulate", "--gui"})
        EXPECT_NE(usage.find(c), std::string::npos) << c;
}

} // namespace
