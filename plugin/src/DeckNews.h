/* What the deck last said, for a host that reports more than the record's mode
   and timecode: its status bytes, when each kind of reply last came, refusals,
   damaged replies and whether the line is still there. The plug-in exports
   GetDeckNews; a host looks it up by name and does without it when absent. */
#ifndef TW_DECKNEWS_H
#define TW_DECKNEWS_H

#include <stdint.h>

typedef struct DeckNews {
    uint8_t status[9];    /* status bytes 0 to 8 as last reported */
    uint8_t refusedError; /* the NACK's error byte of the last refusal */
    int64_t statusUst;    /* arrival UST of the last status reply; 0: none yet */
    int64_t timeUst;      /* of the last time reply that gave a position */
    int64_t noTimeUst;    /* of the last "no time data" reply */
    int64_t refusedUst;   /* of the last NACK */
    int64_t replyUst;     /* of the last reply of any kind */
    int64_t sentUst;      /* departure UST of the last frame sent */
    int32_t damaged;      /* replies thrown away: bad checksum, bad header, time digits not BCD */
    int32_t lineEnded;    /* 1 once the line has gone (hung up, unplugged) */
} DeckNews;

typedef void (*GetDeckNewsProc)(DeckNews* out);

#endif
