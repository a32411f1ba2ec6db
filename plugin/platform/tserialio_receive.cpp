// Receive port: a thread waits for bytes on the line, stamps each with the UST of
// its arrival and queues it; tsRead hands them out oldest first.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "tserialio_internal.h"

namespace {

// Queues the bytes of one read. When several bytes come in one read on a real
// line, the earlier ones arrived a character time apart before it returned.
// Bytes beyond the queue size are dropped: a late stamp would be worse than none.
// Returns the count of bytes dropped so far when the queue has just begun to drop
// them, otherwise 0.
unsigned long long queue_bytes(TSportRec* port, const unsigned char* data, std::size_t n,
                               stamp_t now) {
    std::lock_guard<std::mutex> lock(port->mu);
    std::size_t size = port->rxBytes.size();
    bool startedDropping = false;
    for (std::size_t i = 0; i < n; ++i) {
        stamp_t stamp = now - static_cast<stamp_t>(n - 1 - i) * port->charNs;
        stamp = std::max(stamp, port->rxLastStamp);
        port->rxLastStamp = stamp;
        if (port->rxCount == size) {
            startedDropping = startedDropping || !port->rxDropping;
            port->rxDropping = true;
            port->rxDropped++;
            continue;
        }
        port->rxDropping = false;
        std::size_t slot = (port->rxHead + port->rxCount) % size;
        port->rxBytes[slot] = data[i];
        port->rxStamps[slot] = stamp;
        port->rxCount++;
    }
    ts_update_signal(port);
    port->cv.notify_all();
    return startedDropping ? port->rxDropped : 0;
}

void end_line(TSportRec* port, const char* why) {
    ts_trace(port->debug, "%s: line ended: %s", port->name.c_str(), why);
    std::lock_guard<std::mutex> lock(port->mu);
    ts_mark_line_ended(port);
}

} // namespace

void ts_receive_loop(TSportRec* port) noexcept {
    prctl(PR_SET_TIMERSLACK, 1UL);
    pollfd fds[2] = {{port->fd, POLLIN, 0}, {port->stopFd, POLLIN, 0}};
    unsigned char buf[256];
    for (;;) {
        int r = poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            end_line(port, strerror(errno));
            return;
        }
        if (fds[1].revents) return;
        if (!fds[0].revents) continue;
        ssize_t n = read(port->fd, buf, sizeof buf);
        stamp_t now = ts_now();
        if (n > 0) {
            if (unsigned long long dropped =
                    queue_bytes(port, buf, static_cast<std::size_t>(n), now))
                ts_trace(port->debug, "%s: receive queue full, dropping bytes (%llu so far)",
                         port->name.c_str(), dropped);
        } else if (n == 0) {
            end_line(port, "closed by the other end");
            return;
        } else if (errno != EAGAIN && errno != EINTR) {
            end_line(port, strerror(errno));
            return;
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            end_line(port, "hung up");
            return;
        }
    }
}

namespace {

TSstatus read_bytes(TSportRec* port, unsigned char* data, stamp_t* stamps, int nbytes) {
    std::unique_lock<std::mutex> lock(port->mu);
    TsCall call(port);
    auto want = static_cast<std::size_t>(nbytes);
    port->cv.wait(lock, [&] { return port->rxCount >= want || port->lineEnded || port->stopping; });
    if (port->stopping || port->rxCount < want) return TS_ERROR_LINE_CLOSED;
    std::size_t size = port->rxBytes.size();
    for (std::size_t i = 0; i < want; ++i) {
        data[i] = port->rxBytes[port->rxHead];
        if (stamps) stamps[i] = port->rxStamps[port->rxHead];
        port->rxHead = (port->rxHead + 1) % size;
    }
    port->rxCount -= want;
    ts_update_signal(port);
    return TS_SUCCESS;
}

} // namespace

extern "C" TSstatus tsRead(TSport port, unsigned char* data, stamp_t* stamps, int nbytes) {
    if (!port || !data || nbytes < 1) return TS_ERROR_BAD_ARGUMENT;
    if (port->direction != TS_DIRECTION_RECEIVE) return TS_ERROR_WRONG_DIRECTION;
    if (nbytes > port->queueSize) return TS_ERROR_BAD_ARGUMENT;
    return ts_guarded(TS_ERROR_NO_MEMORY, [&] { return read_bytes(port, data, stamps, nbytes); });
}
