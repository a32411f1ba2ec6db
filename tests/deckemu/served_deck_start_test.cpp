// A served deck whose thread cannot start leaves nothing open behind it. The
// failure is provoked by standing in for pthread_create in this program (its
// own test binary, so no other test meets the stand-in).
#include "served_deck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<bool> g_refuseThreads{false};

int open_descriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n - 1; // the directory's own
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (g_refuseThreads) return EAGAIN;
    return real(thread, attr, start, arg);
}

TEST(ServedDeckStart, ReleasesItsDescriptorsWhenItsThreadCannotStart) {
    { deckemu::ServedDeck warmUp; } // whatever the first deck opens once and keeps
    int before = open_descriptors();
    ASSERT_GT(before, 0);
    g_refuseThreads = true;
    EXPECT_THROW(deckemu::ServedDeck d, std::system_error);
    g_refuseThreads = false;
    EXPECT_EQ(open_descriptors(), before);

    // Threads again: a deck starts and serves.
    deckemu::ServedDeck d;
    EXPECT_FALSE(d.path().empty());
    EXPECT_TRUE(d.thread.joinable());
}
