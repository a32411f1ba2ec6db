// deckemu: a 9-pin deck on a pseudo-terminal (its path is the first line printed)
// or on a serial device, serving until Ctrl-C or SIGTERM.
#include "command_line.h"
#include "deck.h"
#include "line.h"
#include "printable.h"
#include "program_voice.h"
#include "server.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace deckemu;

namespace {

constexpr int kExitLine = 1;  // the line could not be had or failed
constexpr int kExitUsage = 2; // the command line is wrong

Deck* g_deck = nullptr;

void on_signal(int) {
    if (g_deck) deck_request_stop(*g_deck); // an atomic store and a write: safe here
}

// Messages name paths and arguments as given: printed with control characters escaped.
int fail(int status, const std::string& message) {
    std::fprintf(stderr, "deckemu: %s\n", printable(message).c_str());
    return status;
}

void handle_stop_signals(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    CommandLine cl = parse_command_line(argc, argv);
    if (cl.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (cl.version) {
        cli::print_version("deckemu");
        return 0;
    }
    if (!cl.error.empty()) {
        cli::print_usage_error("deckemu", printable(cl.error));
        return kExitUsage;
    }

    std::string error;
    Pty pty;
    int fd = -1;
    termios saved{};
    bool onPty = cl.device.empty();
    if (onPty) {
        if (!open_pty(pty, error)) return fail(kExitLine, error);
        fd = pty.master;
    } else {
        fd = open_serial(cl.device, error, saved);
        if (fd < 0) return fail(kExitLine, error);
    }
    // The line's path, once it is ready: a client may open it from then on.
    std::printf("%s\n", printable(onPty ? pty.path : cl.device).c_str());
    std::fflush(stdout);

    Deck deck(cl.config);
    g_deck = &deck;
    handle_stop_signals(on_signal);

    ServeOptions options;
    if (cl.verbose) options.verbose = stderr;
    if (onPty) {
        options.clientWatchFd = pty.watch;
        options.heldClientFd = pty.slave;
    }
    ServeEnd end = serve_deck(deck, fd, options, &error);

    handle_stop_signals(SIG_DFL);
    g_deck = nullptr;
    if (onPty) {
        close_pty(pty);
    } else {
        close_serial(fd, saved);
    }
    if (end == ServeEnd::Error)
        return fail(kExitLine, (onPty ? pty.path : cl.device) + ": " + error);
    return 0;
}
