// Which commands the deck knows and how a received frame finds its handler;
// the system commands (device type, local disable and enable).
#include "bcd.h"
#include "commands_internal.h"
#include "video_clock.h"

namespace deckemu {

std::optional<timecode::Label> bcd_label(const uint8_t* d) {
    auto f = timecode::from_bcd(d[0] & 0x3F), s = timecode::from_bcd(d[1] & 0x7F),
         m = timecode::from_bcd(d[2] & 0x7F), h = timecode::from_bcd(d[3] & 0x3F);
    if (!f || !s || !m || !h) return std::nullopt;
    return timecode::Label{*h, *m, *s, *f};
}

std::optional<int64_t> time_data(const Deck& deck, const uint8_t* d) {
    std::optional<timecode::Label> label = bcd_label(d);
    if (!label) return std::nullopt;
    timecode::Label tc = *label;
    bool drop = deck.cfg.drop;
    // A label skipped by drop-frame means the first frame of its minute.
    if (drop && tc.seconds == 0 && tc.frames < 2 && tc.minutes % 10 != 0) tc.frames = 2;
    if (!timecode::label_valid(tc, deck.cfg.rate, drop)) return std::nullopt;
    return timecode::label_to_frames(tc, deck.cfg.rate, drop);
}

std::optional<int64_t> tape_time_data(const Deck& deck, const uint8_t* d) {
    if (!deck.cfg.tapeFile) return time_data(deck, d);
    std::optional<timecode::Label> label = bcd_label(d);
    if (!label || !timecode::label_valid(*label, deck.cfg.rate, false)) return std::nullopt;
    return tape_frame_of_label(*deck.cfg.tapeFile, *label);
}

Bytes time_bytes(const Deck& deck, int64_t frames) {
    timecode::Label tc = timecode::frames_to_label(frames, deck.cfg.rate, deck.cfg.drop);
    return {uint8_t(timecode::to_bcd(tc.frames) | (deck.cfg.drop ? 0x40 : 0)),
            timecode::to_bcd(tc.seconds), timecode::to_bcd(tc.minutes), timecode::to_bcd(tc.hours)};
}

HeadRead head_read(const Deck& deck, int64_t position) {
    HeadRead h;
    if (!deck.cfg.tapeFile) {
        h.time = time_bytes(deck, position);
        h.userBits.assign(deck.cfg.userBits.begin(), deck.cfg.userBits.end());
        return h;
    }
    TapeFrame f = tape_frame_at(*deck.cfg.tapeFile, position);
    h.hasTime = f.hasTime;
    if (!f.hasTime) return h;
    timecode::Label tc = timecode::frames_to_label(f.label, deck.cfg.rate, f.drop);
    h.time = {uint8_t(timecode::to_bcd(tc.frames) | (f.drop ? 0x40 : 0)),
              timecode::to_bcd(tc.seconds), timecode::to_bcd(tc.minutes),
              timecode::to_bcd(tc.hours)};
    h.userBits.assign(f.userBits.begin(), f.userBits.end());
    return h;
}

namespace {

Bytes device_type(Request& r) {
    return make_frame(0x10, 0x11, {uint8_t(r.deck.cfg.rate == 25 ? 0x21 : 0x20), 0x25});
}

// Local disable and enable lock and free the deck's own panel keys (a deck
// powers up with them free). Neither moves the REMOTE/LOCAL switch that --local
// models and status byte 0 bit 0 reports: a deck under remote control stays so.
// This deck has no panel, so both are only acknowledged.
Bytes panel_keys(Request&) {
    return ack_frame();
}

constexpr Command kSystem[] = {
    {0x00, 0x0C, 0, 0, false, panel_keys},
    {0x00, 0x11, 0, 0, false, device_type},
    {0x00, 0x1D, 0, 0, false, panel_keys},
};

} // namespace

Bytes deck_answer(Deck& deck, const ReceivedFrame& frame) {
    if (!frame.checksumOk) return nack_frame(kNackChecksum);
    std::lock_guard lock(deck.mu);
    uint8_t group = frame.cmd1 & 0xF0;
    size_t count = frame.data.size();
    for (std::span<const Command> part :
         {std::span<const Command>(kSystem), transport_commands(), studio_transport_commands(),
          preset_commands(), studio_preset_commands(), sense_commands(), studio_sense_commands()}) {
        for (const Command& c : part) {
            if (c.group != group || c.cmd2 != frame.cmd2) continue;
            // A known command with the wrong number of data bytes is not that command.
            if (count < c.minData || count > c.maxData) return nack_frame(kNackUndefined);
            Request r{deck, frame, timecode::field_at_ust(deck.cfg.rate, frame.lastUst)};
            bool ejecting = group == 0x20 && frame.cmd2 == 0x0F;
            bool refused = deck.cfg.local || (deck.cfg.noCassette && !ejecting);
            if (c.transport && refused) return ack_frame();
            if (c.transport) r.field = effect_field(deck, r.field);
            return c.handle(r);
        }
    }
    return nack_frame(kNackUndefined);
}

} // namespace deckemu
