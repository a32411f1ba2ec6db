// A test's deck and plug-in: the emulator served on a pseudo-terminal, a fresh
// copy of the plug-in pointed at it, and the test host's state cleared around
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Sony422.h"
#include "deck_faults.h"
#include "plugin_module.h"
#include "served_deck.h"
#include "tserialio.h"

namespace plugintest {

using Bytes = std::vector<uint8_t>;

struct DeckSession {
    explicit DeckSession(const deckemu::DeckConfig& config = {});
    ~DeckSession();

    deckemu::ServedDeck served; // outlives the plug-in, which is unloaded first
    Plugin plugin;

    deckemu::Deck& deck() { return served.deck; }

    // Sets the plug-in's device to the emulator's line.
    void use_deck_line();
    // TWOpenUnixPort on the emulator's line.
    int open_port();

    // Puts bytes on the line as if the deck had sent them, in one write, and
    // waits until the plug-in's receive port holds them.
    bool deck_sends(const Bytes& bytes);
    int queued(); // bytes waiting in the plug-in's receive port

    // Waits until the emulator has logged n frames; returns the log.
    std::vector<deckemu::LogEntry> wait_for_log(std::size_t n, int ms = 3000);

    // readresp on the receive port with the plug-in's own time-out.
    int read_reply();

    // The plug-in's globals most tests look at.
    TSport& rp() { return plugin.var<TSport>("rp"); }
    TSport& wp() { return plugin.var<TSport>("wp"); }
    int& rpOK() { return plugin.var<int>("rpOK"); }
    int& wpOK() { return plugin.var<int>("wpOK"); }
    int& waiting() { return plugin.var<int>("WaitingFor422resp"); }
    int64_t& lastSent() { return plugin.var<int64_t>("LastSentUST"); }
    char* devname() { return &plugin.var<char>("devname"); }
    VtrContext& ctx() { return plugin.var<VtrContext>("localdata"); }

    // Opens the port and empties the emulator's log of the probe.
    void open_quietly();
    // A full status sense through the command link, so the deck context holds
    // the deck's status bytes 0 to 8 as they are now.
    void sense_status();
    // The frames the emulator received since its log was last cleared, each as hex.
    std::vector<std::string> frames_received();
};

// CMD1 CMD2 data followed by their checksum (low 8 bits of the sum).
Bytes framed(Bytes bytes);

// Each value as two hex digits and a blank: "61 0C 03 70 ".
std::string hex(const Bytes& bytes);
std::string hex(const uint8_t* bytes, std::size_t n);

int64_t ust_now();
void sleep_ms(int ms);

// Threads of this process, and its open descriptors.
int thread_count();
int open_fd_count();

// Polls until the predicate holds or ms have passed; its last answer.
bool eventually(int ms, const std::function<bool()>& holds);

} // namespace plugintest
