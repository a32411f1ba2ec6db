// Sense requests (group 6), answered with a group 7 reply of the same CMD2:
// status, time under the head in every form, edit points, preroll time, timer
// mode, speed.
#include "bcd.h"
#include "commands_internal.h"

namespace deckemu {

namespace {

// Data bits of 61 0C.
constexpr uint8_t kLtc = 0x01, kVitc = 0x02, kTimer1 = 0x04, kTimer2 = 0x08, kLtcUserBits = 0x10,
                  kVitcUserBits = 0x20;

// 61 20 XY: Y status bytes from status byte X, in a 7Y 20 reply.
Bytes status_sense(Request& r) {
    uint8_t xy = r.frame.data[0];
    int start = xy >> 4, count = xy & 0x0F;
    StatusBytes all = status_at_field(r.deck, r.field);
    Bytes out;
    for (int i = 0; i < count; ++i) {
        int k = start + i;
        out.push_back(k < int(all.size()) ? all[size_t(k)] : 0);
    }
    return make_frame(0x70, 0x20, out);
}

// 61 0C: the time under the head in the field of the request. LTC and VITC carry
// the same time and the same user bits; timer 2 counts the tape from its head,
// and timer 1 likewise until preset. Time and user bits asked together come in
// one eight-byte reply; 03 asks for the best time there is, LTC. Over blank
// tape there is no time code and no user bits to read.
Bytes time_sense(Request& r) {
    const Deck& d = r.deck;
    if (d.cfg.noCassette) return make_frame(0x70, 0x0D);
    uint8_t which = r.frame.data[0];
    int64_t position = state_at_field(d, r.field).position;
    HeadRead head = head_read(d, position);
    uint8_t timeKind = (which & (kLtc | kVitc)) == kVitc ? 0x06 : 0x04;
    bool wantsTime = (which & (kLtc | kVitc)) || which == 0;
    bool wantsUserBits = which & (kLtcUserBits | kVitcUserBits);
    if ((wantsTime || wantsUserBits) && !head.hasTime) return make_frame(0x70, 0x0D);
    if (wantsTime && wantsUserBits) {
        head.time.insert(head.time.end(), head.userBits.begin(), head.userBits.end());
        return make_frame(0x70, timeKind, head.time);
    }
    if (wantsTime) return make_frame(0x70, timeKind, head.time);
    if (which & kTimer1)
        return make_frame(0x70, 0x00, time_bytes(d, position + d.studio.timer1Offset));
    if (which & kTimer2) return make_frame(0x70, 0x01, time_bytes(d, position));
    if (which & kLtcUserBits) return make_frame(0x70, 0x05, head.userBits);
    if (which & kVitcUserBits) return make_frame(0x70, 0x07, head.userBits);
    return make_frame(0x70, 0x0D); // nothing the deck reads
}

// In or out point (60 10, 60 11 → 74 10, 74 11): the label recorded there;
// zeros when not set or over blank tape.
template <std::optional<int64_t> Deck::*P, uint8_t Cmd2> Bytes point_sense(Request& r) {
    const std::optional<int64_t>& point = r.deck.*P;
    HeadRead head = point ? head_read(r.deck, *point) : HeadRead{};
    if (!point || !head.hasTime) return make_frame(0x70, Cmd2, time_bytes(r.deck, 0));
    return make_frame(0x70, Cmd2, head.time);
}

Bytes preroll_sense(Request& r) {
    const timecode::Label& t = r.deck.prerollTime;
    return make_frame(0x70, 0x31,
                      {timecode::to_bcd(t.frames), timecode::to_bcd(t.seconds),
                       timecode::to_bcd(t.minutes), timecode::to_bcd(t.hours)});
}

Bytes timer_mode_sense(Request& r) {
    return make_frame(0x70, 0x36, {r.deck.timerMode});
}

// The speed byte of the motion under way, whichever its direction; 0 at rest.
Bytes speed_sense(Request& r) {
    return make_frame(0x70, 0x2E, {data_from_speed(state_at_field(r.deck, r.field).speed)});
}

constexpr Command kSenses[] = {
    {0x60, 0x0C, 1, 1, false, time_sense},
    {0x60, 0x10, 0, 0, false, point_sense<&Deck::inPoint, 0x10>},
    {0x60, 0x11, 0, 0, false, point_sense<&Deck::outPoint, 0x11>},
    {0x60, 0x20, 1, 1, false, status_sense},
    {0x60, 0x2E, 0, 0, false, speed_sense},
    {0x60, 0x31, 0, 0, false, preroll_sense},
    {0x60, 0x36, 0, 0, false, timer_mode_sense},
};

} // namespace

std::span<const Command> sense_commands() {
    return kSenses;
}

} // namespace deckemu
