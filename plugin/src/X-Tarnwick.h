// The plug-in's host side: the serial port, the reply reader, the video clock,
// the timecode captured from the deck's replies and the frame-count arithmetic
// of that capture.
#pragma once

#include <cstdint>

#include "TimeUtils.h"
#include "tserialio.h"

extern "C" {

// ---- Timecode capture ---------------------------------------------------------
TW_EXPORT extern int16_t IsDropFrame; // 1 when the last captured timecode is drop-frame
TW_EXPORT extern int16_t FrmPerSec;   // 30 until a device-type reply says otherwise

// Frame count of a timecode. With dropFlag set the rate is ignored (30 labels a
// second); a label the drop-frame count skips maps to the first frame of its minute.
TW_EXPORT void TimeToLong(int32_t* out, int16_t hours, int16_t minutes, int16_t seconds,
                          int16_t frames, int16_t rate, int16_t dropFlag);
// Timecode of a frame count; a negative count is taken modulo 24 hours. With
// dropFlag 0 and a rate that is not positive nothing is written.
TW_EXPORT void LongToTime(int32_t count, int16_t* hoursOut, int16_t* minutesOut,
                          int16_t* secondsOut, int16_t* framesOut, int16_t rate, int16_t dropFlag);

// ---- Video clock ----------------------------------------------------------------
// One sample of the host's video clock: a UST (nanoseconds) and the video field
// current at it.
struct UstMscPair {
    int64_t ust;
    int64_t msc;
};

TW_EXPORT extern double fields_per_sec;        // 50 or 60000/1001
TW_EXPORT extern double video_ust_per_msc;     // nanoseconds per field; 0: no clock yet
TW_EXPORT extern UstMscPair LastKnownGoodPair; // (0, 0): none
TW_EXPORT extern int64_t NowMSC;               // field current at the last computation
TW_EXPORT extern int64_t NextMSC;              // first even field after NowMSC
TW_EXPORT extern int64_t LastMSC;              // last field a request was placed on

TW_EXPORT int64_t getustfrommscandpair(int64_t msc, int64_t refUst, int64_t refMsc,
                                       double nsPerField);
// 0 when nsPerField is 0.
TW_EXPORT int64_t getmscfrommscandpair(int64_t ust, int64_t refUst, int64_t refMsc,
                                       double nsPerField);
// Departure UST of the next command frame, on the next even field; writes
// nothing while there is no clock.
TW_EXPORT void CalculateNextMSC(int64_t* whenOut);
// Field rate for a frame rate of 25 or 30; other rates are reported and change nothing.
TW_EXPORT void vl_timing_to_video_field_rate(int rate, int* fieldsOut, double* fieldsPerSecOut);

// ---- Serial port ------------------------------------------------------------------
// One RS-422 line, opened as a receive port and a transmit port on the same device.
TW_EXPORT extern TSport rp, wp;
TW_EXPORT extern int rpOK, wpOK; // 1 while the port is open
TW_EXPORT extern int rc;         // result of the most recent open attempt; 0 = success
// Frames sent whose reply has not been read: every frame sent adds one, every
// entry into readresp takes one away (never below 0).
TW_EXPORT extern int WaitingFor422resp;
TW_EXPORT extern int64_t LastSentUST; // stamp of the most recent frame
TW_EXPORT extern int64_t timeout;     // per-byte reply time-out, 10 ms in nanoseconds
TW_EXPORT extern char devname[64];    // serial device path, at most 63 characters
TW_EXPORT extern int32_t twPortID;

// Opens both ports on the device and probes the deck; twPortID, or -1 when a
// port cannot be opened. The environment variable tarnwick_tty, when set and not
// empty, names the device instead of devname (devname itself is left alone).
TW_EXPORT int TWOpenUnixPort(void);

// Frame senders: CMD1, CMD2, data, checksum; every byte of a frame carries one
// stamp, at least 6 ms after the previous frame's and never in the past. `when`
// asks for a departure UST. Bytes are sent as their low 8 bits; the result is 0
// when the frame was queued, -1 when the ports are not open.
TW_EXPORT int send1T(TSport port, int64_t when, int cmd1, int cmd2, int data);
TW_EXPORT int send0T(TSport port, int64_t when, int cmd1, int cmd2);
TW_EXPORT int send1(TSport port, int cmd1, int cmd2, int data);
TW_EXPORT int send0(TSport port, int cmd1, int cmd2);
TW_EXPORT int sendtc(TSport port, int cmd1, int cmd2, int hours, int minutes, int seconds,
                     int frames);

// One byte with its arrival UST, waiting at most timeoutNs; 255 with *timedOut
// set and *stampOut -1 when nothing came.
TW_EXPORT int readit(TSport port, int64_t* stampOut, int64_t timeoutNs, int* timedOut);
// Throws away whatever is queued on the receive port; 0.
TW_EXPORT int giveup(void);
// Reads one reply if one comes within about 30 ms, then marks the deck not busy;
// -1 when a port is closed.
TW_EXPORT int CheckFor422Busy(void);
// Reads the replies still outstanding; ends once the deck has been silent for a
// second. -1 when a port is closed.
TW_EXPORT int Clear422Port(void);

// ---- Reply reader ------------------------------------------------------------------
// The last captured timecode, as plain integers and as bytes.
TW_EXPORT extern int16_t hours, minutes, seconds, frames;
TW_EXPORT extern uint8_t tc[4];
TW_EXPORT extern int32_t CurrentLocation;      // frame count of the last captured timecode
TW_EXPORT extern int64_t CurrentLocationStamp; // arrival UST of the reply that carried it

// Reads and decodes one reply frame: -1 when a port is closed, 0 when a byte did
// not come within timeoutNs or the frame was unusable, 1 when a frame was decoded.
TW_EXPORT int readresp(TSport port, int ignored, int64_t timeoutNs);
TW_EXPORT int16_t BCDtoShort(int byte);
// Trace four time-data bytes (frames first) on standard output.
TW_EXPORT void print_tc(const uint8_t* bytes);
TW_EXPORT void print_ub(const uint8_t* bytes);

// ---- Status polling ----------------------------------------------------------------
TW_EXPORT extern int32_t StatusCounter; // polls sent by the status cycle

// ---- Plug-in entry ----------------------------------------------------------------
TW_EXPORT extern int32_t iFudge; // on-the-fly record calibration, frames

// Diagnostic switches; all 0, set by nothing in the plug-in.
TW_EXPORT extern int debug, debugStatus, debugStatusResponse, debugWrite, debugSerialErrorMessages,
    readit_verbose, debugStep;

// The media clock (UST, nanoseconds); returns 0.
int dmGetUST(unsigned long long* ust);

} // extern "C"
