// serial_bench [samples]: measures the serial library over a pseudo-terminal and
// prints medians and 99th percentiles in microseconds.
//
// Departure: single bytes stamped 2 ms ahead, 3 ms apart (the command layer's
// spacing). "write" is the UST just before the library's write minus the stamp;
// "far end" is when the pty master read the byte minus the stamp (adds the pty's
// own latency and the reader's wake-up).
// Earlier byte: a byte stamped 0.5 ms ahead is queued first, then, while the
// library waits for it, a byte stamped 0.5 ms before it; the error is that of
// the earlier byte, which must not wait for the later one.
// Arrival: the master writes one byte; the error is the library's arrival stamp
// minus the UST taken just before that write.
#include "pty_master.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/select.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "tserialio.h"
#include "tserialio_diag.h"

namespace {

constexpr stamp_t kUs = 1000;
constexpr stamp_t kMs = 1000 * kUs;

stamp_t now() {
    unsigned long long ust = 0;
    dmGetUST(&ust);
    return static_cast<stamp_t>(ust);
}

void sleep_until(stamp_t ust) {
    timespec ts{static_cast<time_t>(ust / 1000000000), static_cast<long>(ust % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

TSport open_port(const std::string& path, int direction) {
    TSconfig config = tsNewConfig();
    tsSetPortName(config, path.c_str());
    tsSetQueueSize(config, 100);
    tsSetCflag(config, 0x330);
    tsSetOspeed(config, 38400);
    tsSetDirection(config, direction);
    TSport port = nullptr;
    TSstatus status = tsOpenPort(config, &port);
    tsFreeConfig(config);
    if (status != TS_SUCCESS) {
        fprintf(stderr, "serial_bench: cannot open %s (%d)\n", path.c_str(), status);
        exit(1);
    }
    return port;
}

void report(const char* what, std::vector<long long> ns) {
    if (ns.empty()) {
        printf("%-34s no samples\n", what);
        return;
    }
    std::sort(ns.begin(), ns.end());
    auto at = [&](double q) { return ns[static_cast<std::size_t>(q * (ns.size() - 1))] / 1000.0; };
    printf("%-34s median %8.1f us   p99 %8.1f us   max %8.1f us   (n=%zu)\n", what, at(0.5),
           at(0.99), ns.back() / 1000.0, ns.size());
}

// Reads the pty master on its own thread, noting each byte and when it came.
struct FarEnd {
    explicit FarEnd(int masterFd, int expected)
        : master(masterFd), bytes(expected), at(expected), thread([this] { run(); }) {}
    ~FarEnd() {
        done = true;
        thread.join();
    }
    void run() {
        unsigned char buf[64];
        while (!done && count < static_cast<int>(at.size())) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            ssize_t n = read(master, buf, sizeof buf);
            stamp_t t = now();
            for (ssize_t i = 0; i < n && count < static_cast<int>(at.size()); ++i) {
                int k = count.load(std::memory_order_relaxed);
                bytes[k] = buf[i];
                at[k] = t;
                count.store(k + 1, std::memory_order_release);
            }
        }
    }
    // Waits up to two seconds for every expected byte; returns how many came.
    int wait_all() {
        stamp_t deadline = now() + 2000 * kMs;
        while (count.load(std::memory_order_acquire) < static_cast<int>(at.size()) &&
               now() < deadline)
            sleep_until(now() + kMs);
        return count.load(std::memory_order_acquire);
    }
    int master;
    std::vector<unsigned char> bytes;
    std::vector<stamp_t> at;
    std::atomic<int> count{0};
    std::atomic<bool> done{false};
    std::thread thread;
};

void queue_byte(TSport tx, unsigned char byte, stamp_t stamp) {
    tsWrite(tx, &byte, &stamp, 1);
}

void measure_departure(int master, TSport tx, int samples) {
    std::vector<stamp_t> stamps(samples);
    FarEnd far(master, samples);
    stamp_t next = now() + 10 * kMs;
    for (int i = 0; i < samples; ++i) {
        sleep_until(next - 2 * kMs);
        stamps[i] = next;
        queue_byte(tx, static_cast<unsigned char>(i), next);
        next += 3 * kMs;
    }
    int arrived = far.wait_all();

    std::vector<long long> late(samples);
    int got = tsDiagDepartures(tx, late.data(), samples);
    late.resize(got < 0 ? 0 : got);
    report("departure error (write - stamp)", late);
    std::vector<long long> seen;
    for (int i = 0; i < arrived; ++i) seen.push_back(far.at[i] - stamps[i]);
    report("departure seen at far end", seen);
}

void measure_earlier_byte(int master, TSport tx, int samples) {
    constexpr unsigned char kLater = 0x4C, kEarlier = 0x45;
    std::vector<stamp_t> stamps(samples);
    std::vector<bool> conclusive(samples);
    FarEnd far(master, 2 * samples);
    stamp_t next = now() + 10 * kMs;
    for (int i = 0; i < samples; ++i) {
        sleep_until(next - 1500 * kUs);
        queue_byte(tx, kLater, next + 500 * kUs);
        sleep_until(next - 1000 * kUs); // the library now waits for the later byte
        stamps[i] = next;
        queue_byte(tx, kEarlier, next);
        // A pause that held the bench past the stamp says nothing of the library.
        conclusive[i] = now() < next;
        next += 3 * kMs;
    }
    int arrived = far.wait_all();

    // Departures are logged in the order the bytes left: the earlier byte first,
    // unless a pause made the later one leave before the earlier was queued.
    std::vector<long long> all(2 * samples);
    int got = tsDiagDepartures(tx, all.data(), 2 * samples);
    std::vector<long long> late, seen;
    int left = 0;
    for (int i = 0; i < samples; ++i) {
        if (!conclusive[i]) {
            ++left;
            continue;
        }
        if (2 * i + 1 < got) late.push_back(all[2 * i]);
        if (2 * i + 1 < arrived && far.bytes[2 * i] == kEarlier)
            seen.push_back(far.at[2 * i] - stamps[i]);
    }
    report("earlier byte error (write - stamp)", late);
    report("earlier byte seen at far end", seen);
    if (left) printf("  (%d samples left out: the bench was held past the stamp)\n", left);
}

void measure_arrival(int master, TSport rx, int samples) {
    std::vector<long long> error;
    int fd = tsGetFD(rx);
    for (int i = 0; i < samples; ++i) {
        unsigned char byte = static_cast<unsigned char>(i);
        stamp_t before = now();
        if (write(master, &byte, 1) != 1) break;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval tv{1, 0};
        if (select(fd + 1, &set, nullptr, nullptr, &tv) != 1) break;
        unsigned char got;
        stamp_t stamp;
        if (tsRead(rx, &got, &stamp, 1) != TS_SUCCESS || got != byte) break;
        error.push_back(stamp - before);
        sleep_until(now() + 3 * kMs);
    }
    report("arrival stamp error (stamp - write)", error);
}

} // namespace

int main(int argc, char** argv) {
    int samples = argc > 1 ? atoi(argv[1]) : 1000;
    if (samples < 1) samples = 1000;
    std::string path, error;
    int master = serialline::open_pty_master(&path, &error);
    if (master < 0) {
        fprintf(stderr, "serial_bench: %s\n", error.c_str());
        return 1;
    }
    const char* name = path.c_str();
    // Both ports open, as the plug-in holds them.
    TSport rx = open_port(name, TS_DIRECTION_RECEIVE);
    TSport tx = open_port(name, TS_DIRECTION_TRANSMIT);
    printf("serial library over %s, %d samples each\n", name, samples);
    measure_departure(master, tx, samples);
    measure_earlier_byte(master, tx, samples);
    measure_arrival(master, rx, samples);
    tsClosePort(tx);
    tsClosePort(rx);
    close(master);
    return 0;
}
