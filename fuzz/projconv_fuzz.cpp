// libFuzzer target: the converter's driver on arbitrary bytes. Any input must either
// convert or be refused with one line; the sanitizers catch every stray read, write,
// leak and undefined operation on the way.

#include "driver.h"
#include "output.h"
#include "project_info.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = std::fopen("/dev/null", "w");
    // The magic number is never examined, so its first bit can choose -c.
    convert_mac_filenames = size > 0 && (data[0] & 1);
    MemoryOutput out;
    size_t len = 0;
    const int status = convert_buffer({data, size}, out, len, sink, "projconv");
    if (status != 0 && status != -1) std::abort();
    if (status == 0 && (len < 20 || len > out.window.size)) std::abort();
    // What projinfo reads of the same bytes: the same verdict, and a directory never
    // longer than the entries the input holds whole.
    if (size > 0 && (data[0] & 2)) {
        ProjectInfo info;
        const int seen = read_project_info({data, size}, info, sink, "projinfo", nullptr);
        if (seen != status) std::abort();
        if (info.entries.size() > size / 32) std::abort();
    }
    return 0;
}
