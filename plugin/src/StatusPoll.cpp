// The status cycle behind the host's status request: deck polls placed on the
// fields of the host's video clock, and the report of mode and position, the
// position dated to a field and carried forward while the tape runs.
#include "PluginInternal.h"
#include "ReplyDecode.h"
#include "Sony422.h"
#include "X-Tarnwick.h"

#include <cstdio>

extern "C" {
int32_t StatusCounter = 0;
}

namespace {

constexpr int64_t kIntoFieldNs = 3'000'000;   // polls go 3 ms into their field
constexpr int64_t kUntimedGapNs = 13'000'000; // untimed polls at most one a frame
constexpr int64_t kNsPerMs = 1'000'000;

struct Sample {
    int64_t ust;
    int64_t msc;
};

int64_t UstOfField(int64_t field, Sample s) {
    return getustfrommscandpair(field, s.ust, s.msc, video_ust_per_msc);
}

int64_t FieldAt(int64_t ust, Sample s) {
    return getmscfrommscandpair(ust, s.ust, s.msc, video_ust_per_msc);
}

// The frame of the deck's grid showing in a field: frame k shows in fields 2k
// and 2k+1 on a deck locked to house reference. Floor, so that a field before 0
// still belongs to the frame it starts.
int64_t FrameOfField(int64_t field) {
    return field >= 0 ? field / 2 : -((-field + 1) / 2);
}

int32_t LowWord(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Status (or, every 32nd time, the device type) on the even field NextMSC, the
// time one field later, each 3 ms into its field. In scan mode the pair goes in
// every frame and asks for the user bits with the time.
void TimedPolls(Sample s) {
    StatusCounter++;
    int64_t statusAt = UstOfField(NextMSC, s) + kIntoFieldNs;
    if (StatusCounter % 32 == 0)
        send0T(wp, statusAt, 0x00, 0x11);
    else
        send1T(wp, statusAt, 0x61, 0x20, 0x09);
    bool scan = ScanModeOn();
    if (!scan) {
        send1T(wp, UstOfField(NextMSC + 1, s) + kIntoFieldNs, 0x61, 0x0C, 0x03);
        LastMSC = NextMSC + 1;
        return;
    }
    send1T(wp, UstOfField(NextMSC + 1, s) + kIntoFieldNs, 0x61, 0x0C, 0x11);
    NoteTimeAsked(LastSentUST);
    LastMSC = NextMSC - 1;
}

// Without a clock sample: seven time requests to one status request, and the
// device type every 32nd poll.
void UntimedPoll() {
    int n = ++StatusCounter;
    if (n % 32 == 0) {
        send0(wp, 0x00, 0x11);
    } else if (n % 8 == 0) {
        send1(wp, 0x61, 0x20, 0x09);
    } else {
        if (debugStatus && n % 2 == 1) std::fprintf(stderr, "Sending current time sense\n");
        send1(wp, 0x61, 0x0C, 0x03);
    }
}

void Poll(const DeviceRecord* rec) {
    if (tsGetFilledBytes(rp) > 0) readresp(rp, 0, timeout);
    int64_t now = UstNow();
    Sample s{rec->ust, rec->msc};
    if (rec->msc > 0) {
        NowMSC = FieldAt(now, s);
        NextMSC = (NowMSC + 2) & ~int64_t{1};
    } else {
        NextMSC = 0;
    }
    if (debugStatus)
        std::fprintf(stderr, "cmdStatus NextMSC=%lld LastMSC=%lld ust=%lld msc=%lld\n",
                     static_cast<long long>(NextMSC), static_cast<long long>(LastMSC),
                     static_cast<long long>(rec->ust), static_cast<long long>(rec->msc));

    if (video_ust_per_msc == 0.0) {
        if (debugStatus) std::fprintf(stderr, "Sending device ID query\n");
        send0(wp, 0x00, 0x11);
    } else if (rec->msc > 0) {
        if (NextMSC > LastMSC + 2)
            TimedPolls(s);
        else if (debugStatus)
            std::fprintf(stderr, "Skipping Sending..2..\n");
    } else if (now >= LastSentUST + kUntimedGapNs) {
        UntimedPoll();
    } else if (debugStatus) {
        std::fprintf(stderr, "Skipping Sending..3..  now = %lld\n",
                     static_cast<long long>(now / kNsPerMs));
    }
}

void Report(DeviceRecord* rec) {
    rec->timeFormat = IsDropFrame ? 1 : 0;
    rec->timeRate = FrmPerSec;
    Sample s{rec->ust, rec->msc};
    bool running = StatusIsSet(ld, kStatusPlay) && DoLocateFlag == 0;
    if (running) {
        if (rec->ust != 0) {
            // The position carried forward to the even field reported with it, so
            // that timecode, field and UST describe one moment. The time reply
            // names the frame showing in the field it was read in (an odd one, as
            // the request goes out then); counting frames on the deck's grid
            // rather than halving the fields between keeps the frame that begins
            // at the reported even field.
            int64_t field = NowMSC & ~int64_t{1};
            int64_t captured = FieldAt(CurrentLocationStamp, s);
            rec->ust = UstOfField(field, s);
            rec->msc = field;
            rec->timeCode = LowWord(int64_t{CurrentLocation} + iFudge + FrameOfField(field) -
                                    FrameOfField(captured));
        } else {
            rec->timeCode = LowWord(int64_t{CurrentLocation} + iFudge);
        }
    } else {
        if (rec->ust != 0) {
            rec->ust = CurrentLocationStamp;
            rec->msc = FieldAt(CurrentLocationStamp, s) & ~int64_t{1};
        }
        rec->timeCode = CurrentLocation;
    }
    rec->mode = MachineMode(ld);
    if (debugStatusResponse)
        std::fprintf(stderr, "mode=%d timeCode=%d, timeFormat=%d timeRate=%d\n", rec->mode,
                     rec->timeCode, rec->timeFormat, rec->timeRate);
    if (debugStatus)
        std::fprintf(stderr, "TimeCode is %2.2d:%2.2d:%2.2d:%2.2d\n", hours, minutes, seconds,
                     frames);
}

} // namespace

int RunStatusCycle(DeviceRecord* rec) {
    if (debugStatus) std::fprintf(stderr, "Entering cmdStatus\n");
    if (rpOK && wpOK) Poll(rec);
    Report(rec);
    return 0;
}
