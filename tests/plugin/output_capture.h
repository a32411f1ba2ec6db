// What the plug-in writes on standard output and standard error while a piece of
// test code runs.
#pragma once

#include <functional>
#include <string>

namespace plugintest {

struct Output {
    std::string out;
    std::string err;
};

Output capture_output(const std::function<void()>& run);

} // namespace plugintest
