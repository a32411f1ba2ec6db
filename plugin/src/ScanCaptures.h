/* Every time reply as it came, for a host that scans a tape field by field: the
   plug-in keeps them while scan mode is on and the host drains them after each
   status call. The plug-in exports TW_ScanCaptures; a host looks it up by name
   and does without it when absent. */
#ifndef TW_SCANCAPTURES_H
#define TW_SCANCAPTURES_H

#include <stdint.h>

typedef struct TWCapture {
    int64_t askedUst;    /* UST at which the request it answers was to leave; 0 when not
                            known. The deck reads the time in the field the request
                            reaches it, between this and the reply's arrival */
    int64_t ust;         /* arrival UST of the reply */
    int32_t frames;      /* the label as a frame count, when hasTime */
    uint32_t userBits;   /* as a controller shows them: 0x12345678 for 12:34:56:78 */
    uint8_t hasTime;     /* 0: the deck had no time data there (blank tape) */
    uint8_t drop;        /* the label's drop-frame flag */
    uint8_t hasUserBits; /* the reply carried user bits */
    uint8_t reserved;
} TWCapture;

/* Turns scan mode on (1) or off (0); a change empties the store. Then moves up
   to `max` of the oldest captures into `out` and returns how many; `dropped`,
   when given, gets how many were lost since the last call because the store was
   full. With scan mode on, the status cycle asks for time and user bits in
   every frame; off, it is exactly the ordinary cycle. */
typedef int32_t (*TWScanCapturesProc)(int32_t on, TWCapture* out, int32_t max, int32_t* dropped);

#endif
