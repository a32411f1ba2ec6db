// A deck that misbehaves to order, for tests: it answers on a pseudo-terminal
// the way its script says, frame by frame, from a thread of its own. By
// default it answers as a plain stopped 30-frame deck at 01:00:00:00; a script
// replaces any answer, stays silent, or hangs the line up.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hosttest {

using Frame = std::vector<uint8_t>;

// The frame with its checksum added.
Frame with_checksum(Frame body);

// A stopped 30-frame deck's answer to a command (CMD1, CMD2, data; no checksum).
Frame plain_answer(const Frame& command);

enum class Act { Answer, Silent, HangUp };

struct Reply {
    Act act = Act::Answer;
    Frame frame; // without its checksum; empty: no bytes
};

// What the deck does with each command it receives.
using Script = std::function<Reply(const Frame& command)>;

class ScriptedDeck {
  public:
    explicit ScriptedDeck(Script script);
    ~ScriptedDeck();
    const std::string& path() const { return path_; }
    // Whether a command with these two bytes has come in.
    bool received(uint8_t cmd1, uint8_t cmd2);
    // Waits (at most timeoutMs) until it has.
    bool wait_for(uint8_t cmd1, uint8_t cmd2, int timeoutMs = 30000);
    bool hungUp() const { return hungUp_; }

  private:
    void serve();
    Script script_;
    int master_ = -1, slave_ = -1;
    std::string path_;
    int stopPipe_[2] = {-1, -1};
    std::mutex mu_;
    std::vector<Frame> log_;
    std::atomic<bool> hungUp_{false};
    std::thread thread_;
};

} // namespace hosttest
