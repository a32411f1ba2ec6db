// projinfo [--json] FILE...: shows what each project holds, read by the converter
// itself: header, directory, file table, the effects the tracks use, and the file
// ids the tracks use that the file table lacks. A damaged project shows what could
// be read and the line projconv gives for it.

#include "cli_input.h"
#include "cli_signals.h"
#include "program_voice.h"
#include "projinfo_print.h"
#include "shown_name.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <new>

namespace {

constexpr int kExitFailed = 1; // a project could not be read whole, or the output failed
constexpr int kExitUsage = 2;

[[noreturn]] void answered() {
    std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kExitFailed);
}

// Shows one project; false when it could not be read whole.
bool show(const char* prog, const char* name, bool json) {
    InputProject in;
    std::string why;
    InfoReport r;
    ProjectInfo info;
    if (!try_open_input(prog, name, in, why)) {
        const std::string line = std::string(prog) + ": " + in.name + ": " + why + "\n";
        r.name = in.name;
        r.messages = line;
        std::fputs(line.c_str(), stderr);
        if (json) print_info_json(stdout, r);
        return false;
    }
    char* text = nullptr;
    size_t text_len = 0;
    FILE* held = open_memstream(&text, &text_len);
    if (!held) throw std::bad_alloc();
    const int status = read_project_info(in.bytes, info, held, prog, in.name.c_str());
    std::fclose(held);
    r.name = in.name;
    r.info = &info;
    r.complete = status == 0;
    r.messages.assign(text, text_len);
    std::free(text);
    close_input(in);
    std::fputs(r.messages.c_str(), stderr);
    std::fflush(stderr);
    json ? print_info_json(stdout, r) : print_info_text(stdout, r);
    return r.complete;
}

} // namespace

int main(int argc, char** argv) {
    static const option kLong[] = {
        {"json", no_argument, nullptr, 'j'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    const char* prog = "projinfo";
    bool json = false;
    std::string why;
    optind = 0;
    for (int c; (c = cli::next_option(argc, argv, "h", kLong, &why)) != -1;) {
        if (c == 'j') {
            json = true;
        } else if (c == 'h') {
            std::printf("usage: %s [--json] FILE...\n"
                        "Shows what each project holds: its header, its directory (type, id,\n"
                        "offset, length, record count), its file table (id, type, both names,\n"
                        "the SGI name projconv -c gives, the effect), the effects the tracks\n"
                        "use and how often, and the file ids the tracks use that the file\n"
                        "table lacks. --json writes one JSON document per project, one a line.\n"
                        "-h, --help shows this text, --version the version.\n"
                        "Exit status: 0 done; 1 a project could not be read whole; 2 usage\n"
                        "error; 130 interrupted.\n",
                        prog);
            answered();
        } else if (c == 'V') {
            cli::print_version(prog);
            answered();
        } else {
            cli::print_usage_error(prog, shown_name(why));
            return kExitUsage;
        }
    }
    if (optind >= argc) {
        cli::print_usage_error(prog, "no project file given");
        return kExitUsage;
    }
    prepare_signals();
    bool all = true;
    for (int i = optind; i < argc; ++i) {
        try {
            all &= show(prog, argv[i], json);
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "%s: %s: out of memory\n", prog, shown_name(argv[i]).c_str());
            all = false;
        }
        std::fflush(stdout);
    }
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    return all && written ? 0 : kExitFailed;
}
