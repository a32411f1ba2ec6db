#include "output_capture.h"

#include <cstdio>
#include <unistd.h>

namespace plugintest {

namespace {

struct Redirect {
    int fd;
    int saved;
    FILE* file;
    explicit Redirect(int which) : fd(which), saved(dup(which)), file(std::tmpfile()) {
        if (file) dup2(fileno(file), fd);
    }
    std::string finish() {
        dup2(saved, fd);
        close(saved);
        std::string text;
        if (!file) return text;
        std::rewind(file);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
        std::fclose(file);
        return text;
    }
};

} // namespace

Output capture_output(const std::function<void()>& run) {
    std::fflush(stdout);
    std::fflush(stderr);
    Redirect out(STDOUT_FILENO), err(STDERR_FILENO);
    run();
    std::fflush(stdout);
    std::fflush(stderr);
    Output o;
    o.out = out.finish();
    o.err = err.finish();
    return o;
}

} // namespace plugintest
