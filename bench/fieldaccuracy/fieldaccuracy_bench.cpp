// How exactly the plug-in dates the tape position, and how long a locate takes.
//
// For each video standard (29.97 drop-frame and 25 frames a second), on a deck
// locked to house reference and on a free-running one, the deck is played again
// and again, the play landing in an even field and then in an odd one, while this
// host polls status once a field, as an editing host does, handing the plug-in a
// sample of house sync each time. Every report (timeCode, msc) is compared with
// the emulator's own frame at the start of field msc; the distribution of the
// difference is printed per case, with how many plays kept one difference
// throughout. Then a locate with a 5 s preroll is timed against the sum of the
// fixed pauses in the locate sequence.
//
// Usage: fieldaccuracy_bench [PLAYS [FIELDS]]   (default 20 plays of each parity,
// 40 fields compared after each)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <map>
#include <string>

#include "VendaloXAPI.h"
#include "video_clock.h"
#include "served_deck.h"

namespace {

// The pauses of the locate sequence, in 10 ms units: after the stop (2), the
// second's wait (100), before the status request (2), the presets (1 + 110 + 1
// + 5 + 1), before and inside the rate query (5 + 1), before the cue (5), each
// cue (1 + 20, twice), play (1) and the end (5).
constexpr int kLocatePauseUnits = 2 + 100 + 2 + 1 + 110 + 1 + 5 + 1 + 5 + 1 + 5 + 21 + 21 + 1 + 5;

struct Plugin {
    void* lib = nullptr;
    VDXDeviceProc xDevice = nullptr;
    bool open() {
        lib = dlopen(TW_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "cannot load the plug-in: %s\n", dlerror());
            return false;
        }
        xDevice = reinterpret_cast<VDXDeviceProc>(dlsym(lib, "xDevice"));
        return xDevice != nullptr;
    }
    ~Plugin() {
        if (lib) dlclose(lib);
    }
};

void sleep_until(int64_t ust) {
    timespec ts{time_t(ust / 1'000'000'000), long(ust % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

int32_t command(Plugin& p, DeviceRecord& rec, uint16_t cmd) {
    rec.command = cmd;
    return p.xDevice(dsCommand, &rec);
}

// The host's clock sample for `field`, and one status cycle with it.
void poll(Plugin& p, DeviceRecord& rec, int rate, int64_t field) {
    rec.ust = timecode::field_start_ust(rate, field);
    rec.msc = field;
    command(p, rec, cmdStatus);
}

// Waits until 1 ms into `field` and polls there, as a host polling every field.
void poll_in(Plugin& p, DeviceRecord& rec, int rate, int64_t field) {
    sleep_until(timecode::field_start_ust(rate, field) + 1'000'000);
    poll(p, rec, rate, field);
}

int64_t next_field(int rate) {
    return timecode::field_at_ust(rate, timecode::now_ust()) + 1;
}

// Presses a transport key on the deck 3 ms into the next field of `parity`, so
// that the bench, not the plug-in's timing, chooses where a play lands.
int64_t press(deckemu::Deck& deck, int rate, uint8_t cmd2, int parity) {
    int64_t field = next_field(rate);
    if (field % 2 != parity) ++field;
    sleep_until(timecode::field_start_ust(rate, field) + 3'000'000);
    int64_t ust = timecode::now_ust();
    deckemu::deck_press(deck, cmd2, ust);
    return timecode::field_at_ust(rate, ust);
}

struct Tally {
    std::map<int64_t, long> errors; // reported - true, in frames: reports
    long reports = 0;
    int runs = 0, constantRuns = 0, misplaced = 0; // plays that missed their parity
};

void print_tally(const std::string& name, const Tally& t) {
    std::printf("%s: %d plays, %ld reports\n", name.c_str(), t.runs, t.reports);
    int64_t largest = 0;
    for (auto [error, count] : t.errors) {
        std::printf("  reported - true %+lld frame(s): %ld report(s) (%.2f%%)\n", (long long)error,
                    count, 100.0 * double(count) / double(t.reports ? t.reports : 1));
        largest = std::max<int64_t>(largest, error < 0 ? -error : error);
    }
    std::printf("  plays with one error throughout: %d of %d; largest error %lld frame(s)",
                t.constantRuns, t.runs, (long long)largest);
    if (t.misplaced) std::printf("; %d play(s) held past their field, not counted", t.misplaced);
    std::printf("\n");
}

constexpr int kSettleFields = 16; // two timed poll pairs and their replies

// One deck (referenced or free-running) at one standard: `plays` plays landing in
// even fields and as many in odd ones, each followed by `fields` polled fields.
void run(const char* standard, int rate, bool drop, bool freeRun, int plays, int fields,
         bool timeLocate) {
    deckemu::DeckConfig config;
    config.rate = rate;
    config.drop = drop;
    config.freeRun = freeRun;
    config.startFrame = int64_t(rate) * 3600; // about an hour in
    deckemu::ServedDeck deck(config);
    Plugin p;
    if (!p.open()) std::exit(1);
    // The plug-in opens the line this names, as a user points it at a deck.
    setenv("tarnwick_tty", deck.path().c_str(), 1);
    DeviceRecord rec{};
    p.xDevice(dsInit, &rec);

    // Let the plug-in learn the deck's rate.
    for (int i = 0; i < 8; ++i) {
        poll(p, rec, rate, next_field(rate) - 1);
        sleep_until(timecode::now_ust() + 20'000'000);
    }

    std::string deckName = std::string(freeRun ? "free-running" : "referenced") + ", " + standard;
    for (int parity : {0, 1}) {
        Tally t;
        for (int i = 0; i < plays; ++i) {
            int64_t played = press(deck.deck, rate, 0x01, parity);
            int64_t first = played + 1 + kSettleFields;
            for (int64_t f = played + 1; f < first; ++f) poll_in(p, rec, rate, f);
            if (played % 2 != parity) {
                t.misplaced++;
            } else {
                std::map<int64_t, long> errors;
                for (int64_t f = first; f < first + fields; ++f) {
                    poll_in(p, rec, rate, f);
                    if (rec.mode != 1) continue;
                    int64_t truth =
                        deckemu::deck_position(deck.deck, timecode::field_start_ust(rate, rec.msc));
                    errors[int64_t(rec.timeCode) - truth]++;
                }
                for (auto [error, count] : errors) t.errors[error] += count, t.reports += count;
                t.runs++;
                t.constantRuns += errors.size() == 1;
            }
            press(deck.deck, rate, 0x00, 0);
            int64_t stopped = next_field(rate);
            for (int64_t f = stopped; f < stopped + 8; ++f) poll_in(p, rec, rate, f);
        }
        print_tally(deckName + ", play in " + (parity ? "odd" : "even") + " fields", t);
    }

    if (timeLocate) {
        // A locate to a point ten seconds ahead, with a 5 s preroll.
        int64_t here = deckemu::deck_position(deck.deck, timecode::now_ust());
        rec.timeCode = int32_t(here + 10 * rate);
        rec.timeRate = int16_t(rate);
        rec.preroll = 5;
        int64_t start = timecode::now_ust();
        int32_t result = command(p, rec, cmdLocate);
        double took = double(timecode::now_ust() - start) / 1e9;
        double pauses = kLocatePauseUnits / 100.0;
        std::printf("%s locate: result %d, %.2f s; fixed pauses %.2f s; over them by %.2f s\n",
                    deckName.c_str(), result, took, pauses, took - pauses);
    }
    p.xDevice(dsCleanup, &rec);
}

} // namespace

int main(int argc, char** argv) {
    int plays = argc > 1 ? std::atoi(argv[1]) : 20;
    int fields = argc > 2 ? std::atoi(argv[2]) : 40;
    if (plays < 1 || fields < 1) {
        std::fprintf(stderr, "usage: fieldaccuracy_bench [PLAYS [FIELDS]]\n");
        return 2;
    }
    for (bool freeRun : {false, true}) {
        run("29.97 drop-frame", 30, true, freeRun, plays, fields, !freeRun);
        run("25", 25, false, freeRun, plays, fields, !freeRun);
    }
    return 0;
}
