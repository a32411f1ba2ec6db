// What a reply frame says, filed where the rest of the plug-in reads it.
#pragma once

#include <cstdint>

// Decodes one reply whose checksum has been verified; `stamp` is the arrival
// UST of its CMD1. False when the reply is damaged all the same (time digits
// that are not BCD): nothing of it is filed.
bool DecodeReply(uint8_t cmd1, uint8_t cmd2, int count, const uint8_t* data, int64_t stamp);

// For GetDeckNews (DeckNews.cpp): each reply decoded, each position captured,
// each reply thrown away as damaged.
void NoteReply(uint8_t cmd1, uint8_t cmd2, const uint8_t* data, int64_t stamp);
void NoteTime(int64_t stamp);
void NoteDamagedReply();

// Scan mode (ScanCaptures.cpp): whether it is on, and a time reply kept for the
// host: `data` the reply's data (time, then user bits when it has them).
bool ScanModeOn();
void NoteTimeAsked(int64_t departure); // a time request has been queued to leave then
bool TimeOutstanding(int64_t now);     // its reply has not come yet (nor timed out)
void NoteCapture(const uint8_t* data, bool hasTime, bool hasUserBits, int64_t stamp);
