// Transmit port: tsWrite queues bytes in departure order; a thread waits on a
// timer set to the earliest stamp and writes every byte whose time has come in
// one go. A byte queued ahead of the one the timer waits for re-arms the timer.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include "tserialio_diag.h"
#include "tserialio_internal.h"

namespace {

// Sets the timer to the earliest queued stamp (a stamp already past fires at
// once), or stops it when nothing is queued. Caller holds port->mu.
void arm_departure(TSportRec* port) {
    itimerspec at{};
    if (!port->txPending.empty()) {
        stamp_t due = std::max<stamp_t>(port->txPending.front().stamp, 1); // 0 would disarm
        at.it_value = {static_cast<time_t>(due / 1000000000LL),
                       static_cast<long>(due % 1000000000LL)};
    }
    timerfd_settime(port->timerFd, TFD_TIMER_ABSTIME, &at, nullptr);
}

// Waits for the timer or for the port to close (once it is closing, for the timer
// only). False when the line hung up.
bool wait_departure(TSportRec* port, bool closing) {
    // The line is watched for a hang-up only: an unplugged adapter ends the port
    // even while nothing is being sent.
    pollfd fds[3] = {{port->timerFd, POLLIN, 0}, {port->fd, 0, 0}, {port->stopFd, POLLIN, 0}};
    if (poll(fds, closing ? 2 : 3, -1) < 0) return true; // EINTR: look again
    if (fds[0].revents & POLLIN) {
        uint64_t expirations;
        (void)!read(port->timerFd, &expirations, sizeof expirations);
    }
    return !(fds[1].revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Writes everything unless the line fails. When the line is full it waits for
// room, or gives up at once when the port is stopping.
bool write_all(TSportRec* port, const unsigned char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(port->fd, data, n);
        if (w > 0) {
            data += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN) return false;
        pollfd fds[2] = {{port->fd, POLLOUT, 0}, {port->stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
        if (fds[1].revents) return true; // closing: what did not fit is dropped
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    }
    return true;
}

void log_departures(TSportRec* port, stamp_t written) {
    for (const TsPending& p : port->txBatch) {
        port->departureLate[port->departureNext] = written - p.stamp;
        port->departureNext = (port->departureNext + 1) % port->departureLate.size();
        if (port->departureCount < port->departureLate.size()) port->departureCount++;
    }
}

void end_line(TSportRec* port, const char* why) {
    ts_trace(port->debug, "%s: line ended: %s", port->name.c_str(), why);
    port->txPending.clear();
    ts_mark_line_ended(port);
}

} // namespace

void ts_transmit_loop(TSportRec* port) noexcept {
    prctl(PR_SET_TIMERSLACK, 1UL);
    std::unique_lock<std::mutex> lock(port->mu);
    for (;;) {
        stamp_t now = ts_now();
        bool closing = port->stopping;
        if (closing) { // bytes for later than the grace are not sent
            auto& q = port->txPending;
            while (!q.empty() && q.back().stamp > port->sendBy) q.pop_back();
        }
        bool due = !port->txPending.empty() && port->txPending.front().stamp <= now;
        if (!due && !(closing && port->txPending.empty())) {
            arm_departure(port);
            lock.unlock();
            bool lineUp = wait_departure(port, closing);
            lock.lock();
            if (!lineUp) {
                end_line(port, "hung up");
                return;
            }
            continue;
        }
        // Every byte due by now leaves back to back, in departure order. The
        // batch has room for a full queue, reserved at open.
        port->txBatch.clear();
        port->txBytes.clear();
        while (!port->txPending.empty() && port->txPending.front().stamp <= now) {
            port->txBatch.push_back(port->txPending.front());
            port->txBytes.push_back(port->txPending.front().byte);
            port->txPending.pop_front();
        }
        bool finished = closing && port->txPending.empty();
        ts_update_signal(port);
        port->cv.notify_all();
        if (!port->txBytes.empty()) {
            lock.unlock();
            stamp_t written = ts_now();
            bool ok = write_all(port, port->txBytes.data(), port->txBytes.size());
            int err = errno;
            lock.lock();
            log_departures(port, written);
            if (!ok) {
                end_line(port, strerror(err));
                return;
            }
        }
        if (finished) return;
    }
}

namespace {

TSstatus write_bytes(TSportRec* port, const unsigned char* data, const stamp_t* stamps,
                     int nbytes) {
    std::unique_lock<std::mutex> lock(port->mu);
    TsCall call(port);
    auto size = static_cast<std::size_t>(port->queueSize);
    auto& q = port->txPending;
    for (int i = 0; i < nbytes; ++i) {
        port->cv.wait(lock, [&] { return q.size() < size || port->lineEnded || port->stopping; });
        if (port->lineEnded || port->stopping) return TS_ERROR_LINE_CLOSED;
        // After every byte stamped no later, so equal stamps keep the caller's order.
        auto at = q.end();
        while (at != q.begin() && std::prev(at)->stamp > stamps[i]) --at;
        bool first = at == q.begin();
        q.insert(at, TsPending{stamps[i], data[i]});
        if (first) arm_departure(port); // it leaves before what the timer waits for
        ts_update_signal(port);
    }
    return TS_SUCCESS;
}

} // namespace

extern "C" TSstatus tsWrite(TSport port, const unsigned char* data, const stamp_t* stamps,
                            int nbytes) {
    if (!port || !data || !stamps || nbytes < 1) return TS_ERROR_BAD_ARGUMENT;
    if (port->direction != TS_DIRECTION_TRANSMIT) return TS_ERROR_WRONG_DIRECTION;
    return ts_guarded(TS_ERROR_NO_MEMORY, [&] { return write_bytes(port, data, stamps, nbytes); });
}

namespace {

int take_departures(TSportRec* port, long long* lateNs, int max) {
    std::lock_guard<std::mutex> lock(port->mu);
    std::size_t n = std::min(static_cast<std::size_t>(max), port->departureCount);
    std::size_t size = port->departureLate.size();
    std::size_t start = (port->departureNext + size - port->departureCount) % size;
    for (std::size_t i = 0; i < n; ++i) lateNs[i] = port->departureLate[(start + i) % size];
    port->departureCount -= n;
    return static_cast<int>(n);
}

} // namespace

extern "C" int tsDiagDepartures(TSport port, long long* lateNs, int max) {
    if (!port || !lateNs || max < 0 || port->direction != TS_DIRECTION_TRANSMIT) return -1;
    return ts_guarded(-1, [&] { return take_departures(port, lateNs, max); });
}
