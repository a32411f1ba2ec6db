// Opening and closing ports, and the calls common to both directions.
#include <csignal>
#include <cstdint>
#include <memory>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include "tserialio_diag.h"
#include "tserialio_internal.h"

namespace {

long long char_duration_ns(const TSconfigRec& config) {
    int dataBits = 5 + static_cast<int>((config.cflag & CSIZE) >> 4);
    int bits = 1 + dataBits + ((config.cflag & PARENB) ? 1 : 0) + ((config.cflag & CSTOPB) ? 2 : 1);
    return 1000000000LL * bits / static_cast<long long>(config.baud);
}

// Releases a port whose thread has ended or never started.
void free_port(TSportRec* port) {
    for (int fd : {port->signalFd, port->stopFd, port->timerFd})
        if (fd >= 0) close(fd);
    if (port->line) ts_line_release(port->line, port->direction);
    delete port;
}

struct PortFree {
    void operator()(TSportRec* port) const { free_port(port); }
};

// The port threads inherit a mask with every signal blocked: the host's signal
// handlers must run on its own threads, never in the middle of the serial line's.
struct AllSignalsBlocked {
    sigset_t saved;
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &saved);
    }
    ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;
};

const char* direction_name(int direction) {
    return direction == TS_DIRECTION_RECEIVE ? "receive" : "transmit";
}

TSstatus open_port(const TSconfigRec& config, TSport* out) {
    std::unique_ptr<TSportRec, PortFree> port(new TSportRec);
    port->direction = config.direction;
    port->debug = config.debug;
    port->queueSize = config.queueSize;
    port->fillPoint = config.direction == TS_DIRECTION_RECEIVE ? 1 : config.queueSize;
    port->name = config.name;
    if (port->direction == TS_DIRECTION_RECEIVE) {
        port->rxBytes.resize(port->queueSize);
        port->rxStamps.resize(port->queueSize);
    } else {
        port->txBatch.reserve(port->queueSize);
        port->txBytes.reserve(port->queueSize);
        port->departureLate.resize(kDepartureLogSize);
    }

    port->signalFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    port->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (port->direction == TS_DIRECTION_TRANSMIT)
        port->timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (port->signalFd < 0 || port->stopFd < 0 ||
        (port->direction == TS_DIRECTION_TRANSMIT && port->timerFd < 0))
        return TS_ERROR_NO_MEMORY;

    bool isPty = false;
    TSstatus status = ts_line_acquire(config, &port->line, &port->fd, &isPty);
    if (status != TS_SUCCESS) {
        ts_trace(port->debug, "%s: %s port not opened (%d)", port->name.c_str(),
                 direction_name(port->direction), status);
        return status;
    }
    // A pty delivers a whole write at once; a real line spaces characters out.
    port->charNs = isPty ? 0 : char_duration_ns(config);
    {
        std::lock_guard<std::mutex> lock(port->mu);
        ts_update_signal(port.get());
    }
    {
        AllSignalsBlocked blocked;
        port->thread = std::thread(port->direction == TS_DIRECTION_RECEIVE ? ts_receive_loop
                                                                           : ts_transmit_loop,
                                   port.get());
    }
    ts_trace(port->debug, "%s: %s port open", port->name.c_str(), direction_name(port->direction));
    *out = port.release();
    return TS_SUCCESS;
}

// A command stamped for the next video field or two still leaves when its port is
// closed right after it was queued (a stop sent as the host lets the line go).
constexpr stamp_t kCloseGraceNs = 100'000'000;

TSstatus close_port(TSportRec* port) {
    {
        // Calls blocked on the port return "line closed"; none may be left inside
        // when the port is freed.
        std::unique_lock<std::mutex> lock(port->mu);
        port->stopping = true;
        port->sendBy = ts_now() + kCloseGraceNs;
        ts_update_signal(port);
        port->cv.notify_all();
        port->cv.wait(lock, [&] { return port->callers == 0; });
    }
    uint64_t one = 1;
    (void)!write(port->stopFd, &one, sizeof one);
    if (port->thread.joinable()) port->thread.join();
    if (port->rxDropped)
        ts_trace(port->debug, "%s: %llu received bytes dropped on a full queue", port->name.c_str(),
                 port->rxDropped);
    ts_trace(port->debug, "%s: %s port closed", port->name.c_str(),
             direction_name(port->direction));
    free_port(port);
    return TS_SUCCESS;
}

} // namespace

stamp_t ts_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<stamp_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void ts_update_signal(TSportRec* port) {
    bool want = port->lineEnded || port->stopping ||
                (port->direction == TS_DIRECTION_RECEIVE
                     ? port->rxCount >= static_cast<std::size_t>(port->fillPoint)
                     : port->txPending.size() < static_cast<std::size_t>(port->fillPoint));
    if (want == port->signalled) return;
    uint64_t value = 1;
    ssize_t n = want ? write(port->signalFd, &value, sizeof value)
                     : read(port->signalFd, &value, sizeof value);
    if (n == static_cast<ssize_t>(sizeof value)) port->signalled = want;
}

void ts_mark_line_ended(TSportRec* port) {
    port->lineEnded = true;
    ts_update_signal(port);
    port->cv.notify_all();
}

extern "C" TSstatus tsOpenPort(TSconfig config, TSport* out) {
    if (!config || !out || config->name.empty() || config->direction == 0)
        return TS_ERROR_BAD_ARGUMENT;
    return ts_guarded(TS_ERROR_NO_MEMORY, [&] { return open_port(*config, out); });
}

extern "C" TSstatus tsClosePort(TSport port) {
    if (!port) return TS_ERROR_BAD_ARGUMENT;
    return ts_guarded(TS_ERROR_NO_MEMORY, [&] { return close_port(port); });
}

extern "C" int tsGetFilledBytes(TSport port) {
    if (!port) return -1;
    return ts_guarded(-1, [&] {
        std::lock_guard<std::mutex> lock(port->mu);
        return static_cast<int>(port->direction == TS_DIRECTION_RECEIVE ? port->rxCount
                                                                        : port->txPending.size());
    });
}

extern "C" long long tsGetDroppedBytes(TSport port) {
    if (!port) return -1;
    return ts_guarded(-1LL, [&] {
        std::lock_guard<std::mutex> lock(port->mu);
        return static_cast<long long>(port->rxDropped);
    });
}

extern "C" int tsGetFD(TSport port) {
    return port ? port->signalFd : -1;
}

extern "C" TSstatus tsSetFillPointBytes(TSport port, int bytes) {
    if (!port || bytes < 1 || bytes > port->queueSize) return TS_ERROR_BAD_ARGUMENT;
    return ts_guarded(TS_ERROR_NO_MEMORY, [&] {
        std::lock_guard<std::mutex> lock(port->mu);
        port->fillPoint = bytes;
        ts_update_signal(port);
        return TS_SUCCESS;
    });
}

extern "C" int tsDiagCallsInProgress(TSport port) {
    if (!port) return -1;
    return ts_guarded(-1, [&] {
        std::lock_guard<std::mutex> lock(port->mu);
        return port->callers;
    });
}
