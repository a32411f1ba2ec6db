#include "deck_internal.h"
#include "video_clock.h"
#include "frame_count.h"

#include <algorithm>
#include <cmath>
#include <sys/eventfd.h>
#include <unistd.h>

namespace deckemu {

Deck::Deck(const DeckConfig& config) : cfg(config) {
    if (cfg.rate != 25) cfg.rate = 30;
    if (cfg.rate == 25) cfg.drop = false;
    int64_t field = frame_start_field(*this, timecode::field_at_ust(cfg.rate, timecode::now_ust()));
    int64_t start = std::clamp<int64_t>(cfg.startFrame, 0, tape_end(*this));
    tape.push_back(make_segment(field, double(start), Motion::Stop, 0, false, start));
    threaded = !cfg.noCassette;
    int preroll = std::clamp(cfg.prerollSeconds, 0, 59);
    prerollTime = timecode::Label{0, 0, preroll, 0};
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Deck::~Deck() {
    if (wakeFd >= 0) close(wakeFd);
}

int64_t tape_end(const Deck& deck) {
    if (deck.cfg.tapeFile) return std::max<int64_t>(tape_length(*deck.cfg.tapeFile) - 1, 0);
    return timecode::frames_per_day(deck.cfg.rate, deck.cfg.drop) - 1;
}

int64_t frame_start_field(const Deck& deck, int64_t field) {
    return deck.cfg.freeRun ? field : field & ~int64_t{1};
}

int64_t effect_field(const Deck& deck, int64_t field) {
    return deck.cfg.freeRun ? field : (field + 2) & ~int64_t{1};
}

TapeState state_at_field(const Deck& deck, int64_t field) {
    field = frame_start_field(deck, field);
    return segment_state(segment_at(deck.tape, field), field);
}

namespace {
// Motion a controller can still ask about: a deck jogged for days keeps the
// latest stretch of its history, not all of it.
constexpr size_t kHistoryKept = 1024;

bool at_play_speed(Motion m) {
    return m == Motion::Play || m == Motion::Record;
}

// Drops motion planned to start after `field`; true when there was some.
bool cancel_planned(Deck& deck, int64_t field) {
    bool planned = false;
    while (deck.tape.size() > 1 && deck.tape.back().startField > field) {
        deck.tape.pop_back();
        planned = true;
    }
    return planned;
}

void trim_log(Deck& deck) {
    while (deck.log.size() > deck.cfg.logLimit) {
        deck.log.pop_front();
        ++deck.logDropped;
    }
}
} // namespace

// History stays in field order: a command never acts before the one before it,
// and of two commands in one field the later one wins.
void push_segment(Deck& deck, Segment s) {
    // A referenced deck ends a cue, or meets the tape's end, on a frame boundary.
    if (!deck.cfg.freeRun && s.endField != std::numeric_limits<int64_t>::max())
        s.endField = (s.endField + 1) & ~int64_t{1};
    if (deck.tape.back().startField == s.startField && deck.tape.size() > 1) deck.tape.pop_back();
    if (deck.tape.back().startField == s.startField) {
        deck.tape.back() = s;
    } else {
        TapeState before = state_at_field(deck, s.startField);
        if (at_play_speed(s.motion) && !s.reverse && at_play_speed(before.motion) &&
            !before.reverse)
            s.lockedSince = before.lockedSince;
        deck.tape.push_back(s);
    }
    if (deck.tape.size() > 2 * kHistoryKept)
        deck.tape.erase(deck.tape.begin(), deck.tape.end() - kHistoryKept);
}

void start_motion(Deck& deck, int64_t field, Motion motion, double speed, bool reverse,
                  uint8_t editBits) {
    bool planned = cancel_planned(deck, field);
    field = std::max(field, deck.tape.back().startField);
    TapeState now = state_at_field(deck, field);
    if (!planned && now.motion == motion && now.reverse == reverse &&
        std::fabs(now.speed - speed) < 1e-12 && !now.cueComplete && now.editBits == editBits)
        return;
    double pos = segment_position(segment_at(deck.tape, field), field);
    bool moving = motion != Motion::Stop && motion != Motion::Still;
    if (!moving) pos = std::floor(pos + 1e-6); // a stopped tape rests on a frame
    int64_t limit = reverse ? 0 : tape_end(deck);
    if (!moving) limit = int64_t(pos);
    Segment s = make_segment(field, pos, motion, speed, reverse, limit);
    s.editBits = editBits;
    push_segment(deck, s);
}

void start_cue(Deck& deck, int64_t field, int64_t target, uint8_t editBits) {
    target = std::clamp<int64_t>(target, 0, tape_end(deck));
    cancel_planned(deck, field);
    field = std::max(field, deck.tape.back().startField);
    double pos = segment_position(segment_at(deck.tape, field), field);
    double distance = std::fabs(double(target) - pos);
    double fps = deck.cfg.rate == 25 ? 25.0 : 30000.0 / 1001;
    double speed = std::max(deck.cfg.cueSpeed, distance / (deck.cfg.cueMaxSeconds * fps));
    Segment s = make_segment(field, pos, Motion::Cue, speed, double(target) < pos, target);
    s.editBits = editBits;
    push_segment(deck, s);
}

void deck_press(Deck& deck, uint8_t cmd2, int64_t ust) {
    ReceivedFrame frame;
    frame.cmd1 = 0x20;
    frame.cmd2 = cmd2;
    frame.firstUst = frame.lastUst = ust;
    deck_answer(deck, frame);
}

// ---- truth ----

int64_t deck_position(const Deck& deck, int64_t ust) {
    std::lock_guard lock(deck.mu);
    return state_at_field(deck, timecode::field_at_ust(deck.cfg.rate, ust)).position;
}

TapeState deck_state(const Deck& deck, int64_t ust) {
    std::lock_guard lock(deck.mu);
    return state_at_field(deck, timecode::field_at_ust(deck.cfg.rate, ust));
}

StatusBytes deck_status(const Deck& deck, int64_t ust) {
    std::lock_guard lock(deck.mu);
    return status_at_field(deck, timecode::field_at_ust(deck.cfg.rate, ust));
}

std::vector<LogEntry> deck_log(const Deck& deck) {
    std::lock_guard lock(deck.mu);
    return {deck.log.begin(), deck.log.end()};
}

void deck_clear_log(Deck& deck) {
    std::lock_guard lock(deck.mu);
    deck.logDropped += deck.log.size();
    deck.log.clear();
}

void deck_set_log_limit(Deck& deck, size_t frames) {
    std::lock_guard lock(deck.mu);
    deck.cfg.logLimit = frames;
    trim_log(deck);
}

uint64_t deck_log_received(Deck& deck, const ReceivedFrame& frame) {
    std::lock_guard lock(deck.mu);
    uint64_t number = deck.logDropped + deck.log.size();
    deck.log.push_back(LogEntry{frame, {}, 0});
    trim_log(deck);
    return number;
}

void deck_log_reply(Deck& deck, uint64_t number, const Bytes& reply, int64_t ust) {
    std::lock_guard lock(deck.mu);
    if (number < deck.logDropped || number - deck.logDropped >= deck.log.size()) return;
    LogEntry& e = deck.log[size_t(number - deck.logDropped)];
    e.reply = reply;
    e.replyUst = ust;
}

// ---- conditions ----

void deck_set_local(Deck& deck, bool on) {
    std::lock_guard lock(deck.mu);
    deck.cfg.local = on;
}

void deck_set_cassette(Deck& deck, bool present) {
    std::lock_guard lock(deck.mu);
    if (present == !deck.cfg.noCassette) return;
    deck.cfg.noCassette = !present;
    // A cassette comes in unthreaded; one taken out stops everything.
    start_motion(deck,
                 effect_field(deck, timecode::field_at_ust(deck.cfg.rate, timecode::now_ust())),
                 Motion::Stop);
    deck.threaded = false;
}

void deck_set_record_inhibit(Deck& deck, bool on) {
    std::lock_guard lock(deck.mu);
    deck.cfg.recordInhibit = on;
}

void deck_set_reply_latency(Deck& deck, int64_t ns) {
    std::lock_guard lock(deck.mu);
    deck.cfg.replyLatencyNs = std::max<int64_t>(ns, 0);
}

void deck_set_user_bits(Deck& deck, const std::array<uint8_t, 4>& bits) {
    std::lock_guard lock(deck.mu);
    deck.cfg.userBits = bits;
}

void deck_request_stop(Deck& deck) {
    deck.stopRequested = true;
    deck_wake(deck);
}

void deck_wake(Deck& deck) {
    uint64_t one = 1;
    if (deck.wakeFd >= 0) (void)!write(deck.wakeFd, &one, sizeof one);
}

} // namespace deckemu
