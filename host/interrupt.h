// Ctrl-C: the first one asks the plug-in to abort what it is waiting for (the
// host's abort check); the second one ends the program as soon as the plug-in
// returns to the host, after closing the serial line. Should the plug-in not
// return within a few seconds, the program ends anyway and the system closes
// the line. SIGTERM counts as a second Ctrl-C.
#ifndef HOST_INTERRUPT_H
#define HOST_INTERRUPT_H

namespace vdxhost {

void catch_interrupts();
void release_interrupts(); // the default handling again

bool abort_requested(); // at least one Ctrl-C
bool quit_requested();  // a second Ctrl-C, or SIGTERM

// Forgets the Ctrl-C presses so far (a finished wait does not abort the next one).
void clear_interrupts();

} // namespace vdxhost

#endif
