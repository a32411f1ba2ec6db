// The deck: its conditions, its transport and tape, the faults a test has asked
// for (set only by the tests' own fault library), and the log of what it
// received. One mutex guards it all, so a test can read the truth while a server
// thread answers the line.
#pragma once
#include "frame.h"
#include "studio.h"
#include "tape.h"
#include "tape_file.h"
#include "frame_count.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace deckemu {

struct DeckConfig {
    int rate = 30;          // 30: 525 lines, 59.94 fields a second; 25: 625 lines, 50
    bool drop = false;      // drop-frame labels (30 only)
    int64_t startFrame = 0; // tape position when the deck starts
    bool local = false;     // remote control refused: commands are acknowledged, not obeyed
    bool noCassette = false;
    bool recordInhibit = false;
    int64_t replyLatencyNs = 0; // added before every reply
    int statusLagFrames = 0;    // play and record bits rise this many frames after motion starts
    double windSpeed = 40;      // fast forward and rewind, times play speed
    double cueSpeed = 50;       // cue-up, times play speed ...
    double cueMaxSeconds = 3;   // ... or faster, so that no cue takes longer than this
    int prerollSeconds = 5;     // preroll time until a controller presets another
    int postrollSeconds = 2;    // preview, review and auto edit play on past the out point
    // User bits recorded with the time code, as time sense sends them (data byte 0 first).
    std::array<uint8_t, 4> userBits{};
    size_t logLimit = 4096; // received frames the log keeps, the newest; 0 keeps none
    // Unreferenced: frames start in whatever field a transport command lands. By
    // default the deck is locked to house reference: frame k shows in fields 2k
    // and 2k+1, and the transport changes only on those frame boundaries.
    bool freeRun = false;
    // What the cassette holds (--tape): positions are then tape frames from the
    // head, and time sense reads the label recorded there. Without it the tape
    // is one continuous stretch of time code whose position is its label.
    std::optional<TapeContents> tapeFile;
};

// One-shot faults apply to the next reply only; `mute` holds until cleared.
struct DeckFaults {
    Bytes garbageBeforeNext;
    bool badChecksumNext = false;
    bool loseNext = false;
    int64_t lateNextNs = 0;
    bool mute = false;
    bool closeLine = false;
};

// A frame received and what went back for it.
struct LogEntry {
    ReceivedFrame frame;
    Bytes reply;          // as written, faults included; empty when nothing was sent
    int64_t replyUst = 0; // when the reply went to the line; 0 until then
};

using StatusBytes = std::array<uint8_t, 16>;

// Status byte 4: what the deck is doing beyond plain transport.
constexpr uint8_t kStatusCueing = 0x01; // preroll or cue-up under way
constexpr uint8_t kStatusPreview = 0x02;
constexpr uint8_t kStatusAutoEdit = 0x04;
constexpr uint8_t kStatusReview = 0x08;
constexpr uint8_t kStatusEdit = 0x10; // recording between in and out, or edit on

struct Deck {
    explicit Deck(const DeckConfig& config);
    ~Deck();
    Deck(const Deck&) = delete;
    Deck& operator=(const Deck&) = delete;

    mutable std::mutex mu;
    DeckConfig cfg;
    DeckFaults faults;
    std::vector<Segment> tape; // motion history, oldest first; the oldest are forgotten
    bool threaded = true;      // standby: the tape is wrapped round the drum
    std::deque<LogEntry> log;  // the newest cfg.logLimit frames received
    uint64_t logDropped = 0;   // frames that have left the front of the log
    // Edit presets.
    std::optional<int64_t> inPoint, outPoint;
    std::array<uint8_t, 2> editPreset{}; // insert/assemble, video and audio channels
    timecode::Label prerollTime;         // a duration: frames at the nominal rate
    uint8_t timerMode = 0;               // kept and reported; the timers do not depend on it
    bool autoMode = false;
    StudioState studio; // the rest of a studio deck's settings

    int wakeFd = -1; // eventfd: tells the server to look at stop and faults
    std::atomic<bool> stopRequested{false};
};

// Executes a complete command received on the line and returns the reply it earns
// (faults are applied by the server). A sense answers for the field in which it
// arrived; a transport command acts there on a free-running deck, and on the next
// frame boundary on a referenced one.
Bytes deck_answer(Deck& deck, const ReceivedFrame& frame);

// A transport command (group 2, no data) given on the deck's own panel, acting
// as if it had arrived on the line at `ust`: a test chooses the field it lands in.
void deck_press(Deck& deck, uint8_t cmd2, int64_t ust);

// Truth for tests and the log.
int64_t deck_position(const Deck& deck, int64_t ust);
TapeState deck_state(const Deck& deck, int64_t ust);
StatusBytes deck_status(const Deck& deck, int64_t ust);
std::vector<LogEntry> deck_log(const Deck& deck); // oldest first
void deck_clear_log(Deck& deck);
// How many received frames the log keeps (the newest); older ones are dropped.
void deck_set_log_limit(Deck& deck, size_t frames);

// The server's side of the log: a frame as it arrives, then what went back for
// it, found by the number the first call returned (once dropped, nothing happens).
uint64_t deck_log_received(Deck& deck, const ReceivedFrame& frame);
void deck_log_reply(Deck& deck, uint64_t number, const Bytes& reply, int64_t ust);

// Conditions that may change while the deck runs.
void deck_set_local(Deck& deck, bool on);
void deck_set_cassette(Deck& deck, bool present);
void deck_set_record_inhibit(Deck& deck, bool on);
void deck_set_reply_latency(Deck& deck, int64_t ns);
void deck_set_user_bits(Deck& deck, const std::array<uint8_t, 4>& bits);

// Asks a server serving this deck to return.
void deck_request_stop(Deck& deck);

// Wakes the server so that it looks at the deck again.
void deck_wake(Deck& deck);

} // namespace deckemu
