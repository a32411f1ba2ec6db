// deckemu's command line: options into a deck configuration, or what is wrong.
#pragma once
#include "deck.h"

#include <string>

namespace deckemu {

struct CommandLine {
    DeckConfig config;
    std::string device; // empty: a new pseudo-terminal
    bool verbose = false;
    bool help = false, version = false;
    std::string error; // a usage error, to be shown with the usage
};

CommandLine parse_command_line(int argc, char** argv);

extern const char* const kUsage;

} // namespace deckemu
