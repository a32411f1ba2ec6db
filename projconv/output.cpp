#include "output.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>

// The line for a project that would outgrow its bound.
static std::string too_large(const DriverState& st) {
    const std::string limit = std::to_string(st.out_limit);
    if (st.out_limit == kFormatLimit)
        return "the converted project would be larger than " + limit +
               " bytes (4 GiB), more than a project's 32-bit offsets can address";
    if (st.out->max_size)
        return "the converted project would be larger than the " + limit +
               " bytes --max-output allows";
    return "the converted project would be larger than " + limit + " bytes (64 times the " +
           std::to_string(st.in_size) + "-byte input plus 64 MiB); --max-output SIZE allows more";
}

uint8_t* out_reserve(DriverState& st, size_t n) {
    if (!input_ok(st)) return nullptr;
    OutputWindow& w = *st.out;
    const size_t at = st.out_pos - w.start;
    if (n > st.out_limit || st.out_pos > st.out_limit - n) {
        fail_output(st, too_large(st));
        return nullptr;
    }
    if (st.out_pos < w.start || at > w.size || n > w.size - at) {
        if (!w.cover(w, st.out_pos, st.out_pos + n)) {
            const int err = errno;
            fail_output(st, (err == ENOMEM ? std::string("out of memory") : std::strerror(err)) +
                                ": the output cannot grow to " + std::to_string(st.out_pos + n) +
                                " bytes");
            return nullptr;
        }
    }
    return w.base + (st.out_pos - w.start);
}

void out_finish(DriverState& st) {
    if (!input_ok(st)) return;
    if (!st.out->finish(*st.out, st.out_pos, st.head.data(), st.head.size()))
        fail_input(st, st.in_pos, "the output cannot be finished");
}

bool grow_anonymous_window(OutputWindow& w, size_t need) {
    if (need <= w.size) return true;
    size_t size = w.size ? w.size : kInitialOutputWindow;
    while (size < need) {
        if (size > SIZE_MAX / 2) {
            errno = ENOMEM;
            return false;
        }
        size *= 2;
    }
    void* p = w.base
                  ? mremap(w.base, w.size, size, MREMAP_MAYMOVE)
                  : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    w.base = static_cast<uint8_t*>(p);
    w.size = size;
    return true;
}

void release_anonymous_window(OutputWindow& w) {
    if (w.base) munmap(w.base, w.size);
    w.base = nullptr;
    w.size = 0;
}

static bool memory_cover(OutputWindow& w, size_t, size_t end) {
    return grow_anonymous_window(w, end);
}

static bool memory_finish(OutputWindow& w, size_t end, const uint8_t* head, size_t head_len) {
    if (!grow_anonymous_window(w, end > head_len ? end : head_len)) return false;
    std::memcpy(w.base, head, head_len);
    return true;
}

MemoryOutput::MemoryOutput() {
    window.cover = memory_cover;
    window.finish = memory_finish;
}

MemoryOutput::~MemoryOutput() {
    release_anonymous_window(window);
}

static bool discard_cover(OutputWindow& w, size_t from, size_t end) {
    w.start = from;
    return grow_anonymous_window(w, std::max(end - from, kInitialOutputWindow));
}

static bool discard_finish(OutputWindow&, size_t, const uint8_t*, size_t) {
    return true;
}

DiscardOutput::DiscardOutput() {
    window.cover = discard_cover;
    window.finish = discard_finish;
}

DiscardOutput::~DiscardOutput() {
    release_anonymous_window(window);
}
