/*
 * Gathers a ProjectInfo by running a real conversion into a discarding window with the info
 * pointer passed, then looks file records up by id.
 */
#include "project_info.h"

#include "container.h"
#include "driver.h"
#include "output.h"

int read_project_info(std::span<const uint8_t> in, ProjectInfo& info, FILE* diag, const char* prog,
                      const char* input_name) {
    info = ProjectInfo{};
    info.size = in.size();
    // The SGI names -c would give are what a reader wants to see.
    const int saved = convert_mac_filenames;
    convert_mac_filenames = 1;
    DiscardOutput out;
    size_t len = 0;
    const int r = convert_to(in, out.window, len, diag, prog, input_name, &info);
    // Put back whatever convert_to returned, so later conversions keep the caller's setting.
    convert_mac_filenames = saved;
    return r;
}

const FileInfo* info_file(const ProjectInfo& info, int16_t id) {
    for (const FileInfo& f : info.files)
        if (f.id == id) return &f;
    return nullptr;
}
