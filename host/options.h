// vdxhost's command line.
#ifndef HOST_OPTIONS_H
#define HOST_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

namespace vdxhost {

struct Options {
    std::string plugin; // empty: the plug-in beside the program
    std::string device; // empty: the stored one
    bool emulate = false;
    bool gui = false;
    bool help = false;
    bool version = false;
    std::string command;
    std::string timecode;           // goto, locate
    int16_t shuttleSpeed = 0;       // shuttle
    int preroll = 5;                // locate --preroll
    std::string logFile;            // watch --log
    bool json = false;              // status, watch: one JSON object per report
    bool verbose = false;           // -v: the plug-in's and the serial library's traces
    std::string emulateArgs;        // --emulate-args: the emulated deck's conditions
    bool probe = false;             // ports --probe
    std::vector<std::string> paths; // ports: the lines named
    std::string scanFrom, scanTo;   // scan --from, --to: timecodes
    double scanSeconds = 0;         // scan --for: 0 to play to the end
    std::string reportDir;          // scan --report
};

// False, with `error` set, on an unknown command or option or a bad argument.
bool parse_options(int argc, char** argv, Options* options, std::string* error);

// The usage text, listing every command.
const char* usage_text();

} // namespace vdxhost

#endif
