// An emulated deck for one run: the deckemu program on a new pseudo-terminal.
#ifndef HOST_EMULATOR_H
#define HOST_EMULATOR_H

#include <string>
#include <sys/types.h>
#include <vector>

namespace vdxhost {

struct Emulator {
    pid_t pid = -1;
    bool refusedArgs = false; // deckemu ended at once with a usage error
    std::string path;         // the pseudo-terminal the deck answers on
    int output = -1;          // its standard output, held open so that it may go on writing
};

// Starts deckemu (beside this program, or on PATH) and waits for the path it
// prints. It runs in its own process group, so Ctrl-C at the terminal reaches
// the host only, and it ends with the host. False with `error` on failure.
// `args` are deckemu's own options (its conditions: rate, start, local, ...).
bool start_emulator(Emulator* emulator, std::string* error,
                    const std::vector<std::string>& args = {});

// The words of an --emulate-args text: split at blanks, with '...' or "..."
// keeping blanks within a word. False when a quote is left open.
bool split_words(const std::string& text, std::vector<std::string>* words);

// Ends it (SIGTERM, then SIGKILL if it lingers) and reaps it.
void stop_emulator(Emulator* emulator);

} // namespace vdxhost

#endif
