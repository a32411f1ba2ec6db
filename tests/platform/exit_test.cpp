// A module that holds a port when its process exits or when it is unloaded: its
// unload handler closes it, at exit after the program's own static objects are gone.
#include "pty_pair.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace {

void open_in_module_and_exit(const std::string& path) {
    void* module = dlopen(PORT_LEFT_OPEN_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module) std::_Exit(3);
    auto open = reinterpret_cast<int (*)(const char*)>(dlsym(module, "open_port_left_open"));
    if (!open || open(path.c_str()) != TS_SUCCESS) std::_Exit(4);
    std::exit(0); // never dlclose'd: the unload handler runs during exit
}

} // namespace

TEST(ExitWithPortOpen, ModuleClosesItsPortCleanlyDuringExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PtyPair pty;
    // Under the sanitizers a use of freed memory ends the child with an error status.
    EXPECT_EXIT(open_in_module_and_exit(pty.slavePath), testing::ExitedWithCode(0), "");
}

TEST(ExitWithPortOpen, ModuleUnloadedAfterItsPortLeavesNothingAllocated) {
    PtyPair pty;
    // Under the leak checker, memory the serial library kept past its last line
    // would be reported when this process ends.
    for (int i = 0; i < 3; ++i) {
        void* module = dlopen(PORT_LEFT_OPEN_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module, nullptr) << dlerror();
        auto open = reinterpret_cast<int (*)(const char*)>(dlsym(module, "open_port_left_open"));
        ASSERT_NE(open, nullptr);
        ASSERT_EQ(open(pty.slavePath.c_str()), TS_SUCCESS) << "load " << i;
        dlclose(module); // its unload handler closes the port
    }
}
