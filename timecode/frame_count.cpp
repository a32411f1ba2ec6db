#include "frame_count.h"

namespace timecode {

namespace {
constexpr int64_t kDropTenMinutes = 17982; // 10 x 1800 less 9 x 2 skipped labels
constexpr int64_t kDropMinute = 1798;      // a minute that starts with two skipped labels
} // namespace

int64_t frames_per_day(int rate, bool drop) {
    if (drop) return kDropTenMinutes * 6 * 24;
    return int64_t(rate) * 60 * 60 * 24;
}

bool label_valid(const Label& tc, int rate, bool drop) {
    if (tc.hours < 0 || tc.hours > 23 || tc.minutes < 0 || tc.minutes > 59 || tc.seconds < 0 ||
        tc.seconds > 59 || tc.frames < 0 || tc.frames >= rate)
        return false;
    if (drop && tc.seconds == 0 && tc.frames < 2 && tc.minutes % 10 != 0) return false;
    return true;
}

int64_t label_to_frames(const Label& tc, int rate, bool drop) {
    int64_t nominal = ((int64_t(tc.hours) * 60 + tc.minutes) * 60 + tc.seconds) * rate + tc.frames;
    if (!drop) return nominal;
    // Two labels are skipped in every minute except each tenth.
    int64_t minutes = int64_t(tc.hours) * 60 + tc.minutes;
    return nominal - 2 * (minutes - minutes / 10);
}

Label frames_to_label(int64_t count, int rate, bool drop) {
    int64_t day = frames_per_day(rate, drop);
    count %= day;
    if (count < 0) count += day;
    int64_t nominal = count;
    if (drop) {
        // Put back the skipped labels to get a count of 30-per-second labels.
        int64_t blocks = count / kDropTenMinutes;
        int64_t rest = count % kDropTenMinutes;
        nominal += 18 * blocks;
        if (rest >= 2) nominal += 2 * ((rest - 2) / kDropMinute);
    }
    Label tc;
    tc.frames = int(nominal % rate);
    int64_t secs = nominal / rate;
    tc.seconds = int(secs % 60);
    tc.minutes = int(secs / 60 % 60);
    tc.hours = int(secs / 3600);
    return tc;
}

} // namespace timecode
