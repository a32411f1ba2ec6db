// How exactly the plug-in dates the tape position, and how long a locate takes.
//
// For each video standard (29.97 drop-frame and 25 frames a second) the emulated
// deck plays while this host polls status once a field, as an editing host does,
// handing the plug-in a sample of house sync each time. Every report (timeCode,
// msc) is compared with where the emulated tape really was at the start of field
// msc. The error in frames should be the same for every report; the calibration
// value printed is the one that removes it. Then a locate with a 5 s preroll is
// timed against the sum of the fixed pauses in the locate sequence.
//
// Usage: fieldaccuracy_bench [SECONDS]   (default 30 per standard)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <map>
#include <string>

#include "VendaloXAPI.h"
#include "house_sync.h"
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

int64_t now_ust() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void sleep_until(int64_t ust) {
    timespec ts{time_t(ust / 1'000'000'000), long(ust % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

int32_t command(Plugin& p, DeviceRecord& rec, uint16_t cmd) {
    rec.command = cmd;
    return p.xDevice(dsCommand, &rec);
}

// The host's clock sample: the field current now and the UST it began at.
void sample(DeviceRecord& rec, int rate) {
    int64_t field = deckemu::field_at_ust(rate, now_ust());
    rec.ust = deckemu::field_start_ust(rate, field);
    rec.msc = field;
}

void run(const char* name, int rate, bool drop, int seconds) {
    deckemu::DeckConfig config;
    config.rate = rate;
    config.drop = drop;
    config.startFrame = int64_t(rate) * 3600; // about an hour in
    deckemu::ServedDeck deck(config);
    Plugin p;
    if (!p.open()) std::exit(1);
    // The plug-in opens the line this names, as a user points it at a deck.
    setenv("tarnwick_tty", deck.path().c_str(), 1);
    DeviceRecord rec{};
    p.xDevice(dsInit, &rec);

    // Let the plug-in learn the deck's rate, then play.
    for (int i = 0; i < 8; ++i) {
        sample(rec, rate);
        command(p, rec, cmdStatus);
        sleep_until(now_ust() + 20'000'000);
    }
    rec.mode = 1;
    command(p, rec, cmdNewMode);

    std::map<int64_t, long> errors;
    long reports = 0;
    int64_t field = deckemu::field_at_ust(rate, now_ust()) + 1;
    int64_t fields = int64_t(seconds) * (rate == 25 ? 50 : 60);
    int64_t warmUp = 30; // until the first timed time reply has been read
    for (int64_t i = 0; i < fields; ++i, ++field) {
        sleep_until(deckemu::field_start_ust(rate, field) + 1'000'000);
        rec.ust = deckemu::field_start_ust(rate, field);
        rec.msc = field;
        command(p, rec, cmdStatus);
        if (i < warmUp || rec.mode != 1) continue;
        int64_t truth = deckemu::deck_position(deck.deck, deckemu::field_start_ust(rate, rec.msc));
        errors[int64_t(rec.timeCode) - truth]++;
        reports++;
    }

    std::printf("%s: %ld reports over %d s, one a field\n", name, reports, seconds);
    int64_t common = 0;
    long most = 0;
    for (auto [error, count] : errors) {
        std::printf("  error %+lld frame(s): %ld report(s) (%.2f%%)\n", (long long)error, count,
                    100.0 * double(count) / double(reports ? reports : 1));
        if (count > most) most = count, common = error;
    }
    std::printf("  jitter: %s; calibration that removes the offset: %lld\n",
                errors.size() == 1 ? "none" : "reports differ", (long long)-common);

    // A locate to a point ten seconds ahead, with a 5 s preroll.
    rec.mode = 0;
    command(p, rec, cmdNewMode);
    int64_t here = deckemu::deck_position(deck.deck, now_ust());
    rec.timeCode = int32_t(here + 10 * rate);
    rec.timeRate = int16_t(rate);
    rec.preroll = 5;
    int64_t start = now_ust();
    int32_t result = command(p, rec, cmdLocate);
    double took = double(now_ust() - start) / 1e9;
    double pauses = kLocatePauseUnits / 100.0;
    std::printf("  locate: result %d, %.2f s; fixed pauses %.2f s; over them by %.2f s\n", result,
                took, pauses, took - pauses);
    p.xDevice(dsCleanup, &rec);
}

} // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    if (seconds < 1) {
        std::fprintf(stderr, "usage: fieldaccuracy_bench [SECONDS]\n");
        return 2;
    }
    run("29.97 drop-frame", 30, true, seconds);
    run("25", 25, false, seconds);
    return 0;
}
