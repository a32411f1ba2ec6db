// An emulated deck for one run: the deckemu program on a new pseudo-terminal.
#ifndef HOST_EMULATOR_H
#define HOST_EMULATOR_H

#include <string>
#include <sys/types.h>

namespace vdxhost {

struct Emulator {
    pid_t pid = -1;
    std::string path; // the pseudo-terminal the deck answers on
    int output = -1;  // its standard output, held open so that it may go on writing
};

// Starts deckemu (beside this program, or on PATH) and waits for the path it
// prints. It runs in its own process group, so Ctrl-C at the terminal reaches
// the host only, and it ends with the host. False with `error` on failure.
bool start_emulator(Emulator* emulator, std::string* error);

// Ends it (SIGTERM, then SIGKILL if it lingers) and reaps it.
void stop_emulator(Emulator* emulator);

} // namespace vdxhost

#endif
