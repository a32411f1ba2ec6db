// The commands vdxhost runs on a started device, each returning the exit status.
#ifndef HOST_COMMANDS_H
#define HOST_COMMANDS_H

#include "options.h"
#include "session.h"

namespace vdxhost {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130; // a second Ctrl-C, or SIGTERM

// No status came from the deck: says why (no answer at all, the status request
// refused or unanswered, the line closed), unless Ctrl-C cut the wait short
// (the deck was not found silent; the run ends as interrupted). The exit status.
int deck_silent(const Session& s);

// status, the transport commands, shuttle, goto, locate and watch.
int run_device_command(Session& s, const Options& o);

// features: needs no line.
int run_features(Session& s);

// The status line (or JSON object), or the reason there is none, after a
// command; 1 as well when the deck is in local mode or has no cassette.
int show_status(Session& s, bool json = false);

// watch [--log FILE] [--json]
int run_watch(Session& s, const std::string& logFile, bool json = false);

// scan [--from TC] [--to TC | --for SECONDS] --report DIR
int run_scan(Session& s, const Options& o);

// goto TC: cues and waits until the deck holds there, then shows its status.
int run_goto(Session& s, const std::string& text);

// A deck in local mode or without a cassette: its alert text and a line that
// says so; the exit status (0 when neither).
int not_ready(const Session& s, const Report& r);

} // namespace vdxhost

#endif
