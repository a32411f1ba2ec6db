#include "program_voice.h"

#include <cstdio>
#include <cstring>

#ifndef TOOLS_VERSION
#define TOOLS_VERSION "unknown"
#endif

namespace cli {

void print_version(const char* program) {
    std::printf("%s (Vendalo SGI tools) %s\n", program, TOOLS_VERSION);
}

void print_usage_error(const char* program, const std::string& what) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, what.c_str(),
                 program);
    std::fflush(stderr);
}

namespace {

// The name of a typed long option: what lies between "--" and '=' or the end.
std::string typed_name(const char* text) {
    const char* eq = std::strchr(text, '=');
    return eq ? std::string(text + 2, eq) : std::string(text + 2);
}

const option* find_long(const option* longopts, const std::string& name) {
    for (const option* o = longopts; o && o->name; ++o)
        if (name == o->name) return o;
    return nullptr;
}

// getopt's own option string with ':' after any '+' or '-', so that a missing
// argument is told apart from an unknown option.
std::string quiet_shortopts(const char* shortopts) {
    std::string s;
    if (*shortopts == '+' || *shortopts == '-') s += *shortopts++;
    if (*shortopts != ':') s += ':';
    return s + shortopts;
}

} // namespace

int next_option(int argc, char** argv, const char* shortopts, const option* longopts,
                std::string* error) {
    const std::string quiet = quiet_shortopts(shortopts);
    opterr = 0;
    int index = -1;
    const int c = getopt_long(argc, argv, quiet.c_str(), longopts, &index);
    if (c == -1) return c;
    // The wording is getopt's own, without argv[0]: the caller names the program.
    // The element just used: the option, or its argument when that stood apart.
    const int last = optind - 1;
    const bool apart = c != '?' && c != ':' && optarg && last > 0 && optarg == argv[last];
    const char* text = last >= 1 && last < argc ? argv[apart ? last - 1 : last] : "";
    const bool isLong = std::strncmp(text, "--", 2) == 0;
    if (c == ':') {
        *error = isLong ? "option '--" + typed_name(text) + "' requires an argument"
                        : std::string("option requires an argument -- '") + char(optopt) + "'";
        return '?';
    }
    if (c == '?') {
        if (!isLong)
            *error = std::string("invalid option -- '") + char(optopt) + "'";
        else if (find_long(longopts, typed_name(text)) && std::strchr(text, '='))
            *error = "option '--" + typed_name(text) + "' doesn't allow an argument";
        else
            *error = "unrecognized option '" + std::string(text) + "'";
        return '?';
    }
    if (index >= 0 && isLong && typed_name(text) != longopts[index].name) {
        *error = "unrecognized option '" + std::string(text) + "'";
        return '?';
    }
    return c;
}

} // namespace cli
