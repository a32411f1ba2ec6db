// Records behind the configuration and port handles, shared by the files that
// implement the serial library.
#ifndef TW_PLATFORM_TSERIALIO_INTERNAL_H
#define TW_PLATFORM_TSERIALIO_INTERNAL_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "tserialio.h"

struct TSconfigRec {
    std::string name;
    int queueSize = 1024;
    tcflag_t cflag = CS8;
    speed_t baud = 9600;
    int debug = 0;
    int direction = 0;
};

struct TsLine; // one open device, shared by the ports of this process (tserialio_line.cpp)

struct TsPending {
    stamp_t stamp;
    unsigned char byte;
};

// How late the most recent bytes left, kept for measurement (tserialio_diag.h).
constexpr std::size_t kDepartureLogSize = 4096;

struct TSportRec {
    int direction = 0;
    int debug = 0;
    int queueSize = 0;
    std::string name;
    TsLine* line = nullptr;
    int fd = -1;          // the shared device descriptor (owned by line)
    int signalFd = -1;    // eventfd handed out by tsGetFD
    int stopFd = -1;      // eventfd that wakes the port's thread to end it
    int timerFd = -1;     // transmit: fires when the earliest queued byte is due
    long long charNs = 0; // duration of one character on the wire; 0 on a pty

    std::mutex mu;
    std::condition_variable cv;
    bool stopping = false;
    stamp_t sendBy = 0; // closing: queued bytes stamped up to this UST still leave
    bool lineEnded = false;
    bool signalled = false;
    int fillPoint = 1;
    int callers = 0; // tsRead/tsWrite calls inside; tsClosePort waits for them to leave

    // Receive: a ring of queueSize bytes and their arrival stamps.
    std::vector<unsigned char> rxBytes;
    std::vector<stamp_t> rxStamps;
    std::size_t rxHead = 0;
    std::size_t rxCount = 0;
    stamp_t rxLastStamp = 0;
    unsigned long long rxDropped = 0;
    bool rxDropping = false; // the queue was full when the last byte came

    // Transmit: bytes not yet sent, in departure order, and room for one batch of
    // them (reserved at open, so the thread never allocates).
    std::deque<TsPending> txPending;
    std::vector<TsPending> txBatch;
    std::vector<unsigned char> txBytes;
    std::vector<long long> departureLate; // ring of (write UST - stamp)
    std::size_t departureNext = 0;
    std::size_t departureCount = 0;

    std::thread thread;
};

// A library call in progress on a port; tsClosePort waits until none is left.
// Construct and destroy it while holding port->mu.
struct TsCall {
    explicit TsCall(TSportRec* p) : port(p) { port->callers++; }
    ~TsCall() {
        if (--port->callers == 0 && port->stopping) port->cv.notify_all();
    }
    TsCall(const TsCall&) = delete;
    TsCall& operator=(const TsCall&) = delete;
    TSportRec* port;
};

// Runs the body of a call made from C: no C++ exception may cross into the caller.
// The only ones that can arise here mean memory or threads ran out.
template <typename Body, typename Result = std::invoke_result_t<Body&>>
Result ts_guarded(std::type_identity_t<Result> failed, Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

stamp_t ts_now();

// Makes the tsGetFD descriptor agree with the fill level; it stays readable once
// the line has ended or the port is closing. Caller holds port->mu.
void ts_update_signal(TSportRec* port);

// The line has failed or ended: calls waiting on the port return, the descriptor
// becomes readable. Caller holds port->mu.
void ts_mark_line_ended(TSportRec* port);

// Line format (tserialio_format.cpp).
bool ts_baud_supported(speed_t baud);
// The settings for config: raw, the format of config.cflag, its speed; the other
// control characters are kept from current. False when the speed is unsupported.
bool ts_line_settings(const TSconfigRec& config, const termios& current, termios* wanted);
// What the device did not take of wanted, judged from what it reports (got);
// empty when it took everything. A pseudo-terminal has no data bits, parity or
// speed of its own, so only raw mode, stop bits and flow control count there.
std::string ts_line_refusal(const termios& wanted, const termios& got, bool isPty);
// "8 data bits, parity odd, 1 stop bit, 38400 baud" and the like.
std::string ts_format_text(tcflag_t cflag, speed_t baud);

// Line sharing and set-up (tserialio_line.cpp).
TSstatus ts_line_acquire(const TSconfigRec& config, TsLine** line, int* fd, bool* isPty);
void ts_line_release(TsLine* line, int direction);

// Port threads (tserialio_receive.cpp, tserialio_transmit.cpp). They never
// allocate, so nothing can end them but the line or tsClosePort.
void ts_receive_loop(TSportRec* port) noexcept;
void ts_transmit_loop(TSportRec* port) noexcept;

// One line on standard error prefixed "tserialio: ", when debug is above 0.
void ts_trace(int debug, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

#endif
