#include "interrupt.h"

#include <csignal>
#include <unistd.h>

namespace vdxhost {

namespace {

volatile sig_atomic_t gPresses = 0;
volatile sig_atomic_t gQuit = 0;

// Seconds the plug-in has to come back after a second Ctrl-C.
constexpr unsigned kQuitGraceSeconds = 3;

void on_alarm(int) {
    static const char msg[] = "\nvdxhost: the plug-in did not return; ending now\n";
    ssize_t ignored = write(2, msg, sizeof msg - 1);
    (void)ignored;
    _exit(130);
}

void on_interrupt(int sig) {
    gPresses = gPresses + 1;
    if (sig == SIGTERM || gPresses >= 2) {
        if (!gQuit) alarm(kQuitGraceSeconds);
        gQuit = 1;
    }
}

} // namespace

void catch_interrupts() {
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    struct sigaction al {};
    al.sa_handler = on_alarm;
    sigemptyset(&al.sa_mask);
    sigaction(SIGALRM, &al, nullptr);
}

void release_interrupts() {
    alarm(0);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGALRM, SIG_DFL);
}

bool abort_requested() {
    return gPresses > 0;
}
bool quit_requested() {
    return gQuit != 0;
}

void clear_interrupts() {
    if (!gQuit) gPresses = 0;
}

} // namespace vdxhost
