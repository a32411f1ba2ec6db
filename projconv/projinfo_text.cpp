// projinfo's plain text: a few labelled sections, one line per entry or file.

#include "driver.h"
#include "projinfo_print.h"
#include "shown_name.h"

namespace {

// shown_name turns a backslash into two but leaves '"' as it is, so a quote inside a name is not
// escaped here.
std::string quoted(const std::string& name) {
    std::string q(1, '"');
    q += shown_name(name);
    q += '"';
    return q;
}

// Prints nothing when the 12 header bytes were not there; the 8 bytes after the magic go out as
// space-separated hex, then dir_word and the count if they were read.
void print_header(FILE* to, const ProjectInfo& info) {
    if (!info.has_header) return;
    std::fprintf(to, "header: magic %s, bytes", printable_code(load_be32(info.header)).c_str());
    for (int i = 4; i < 12; ++i) std::fprintf(to, " %02X", info.header[i]);
    if (info.has_count)
        std::fprintf(to, ", dir_word 0x%08X, %d entries", info.dir_word, info.entry_count);
    std::fputc('\n', to);
}

// A header row, then one row per entry with its index, codes, offset and length right-aligned; an
// entry whose record count was not reached shows '-'.
void print_directory(FILE* to, const ProjectInfo& info) {
    if (info.entries.empty()) return;
    std::fprintf(to, "directory:\n  %5s  %-6s  %-6s  %10s  %10s  %s\n", "entry", "type", "id",
                 "offset", "length", "records");
    for (size_t i = 0; i < info.entries.size(); ++i) {
        const EntryInfo& e = info.entries[i];
        std::fprintf(to, "  %5zu  %-6s  %-6s  %10u  %10u  ", i, printable_code(e.type).c_str(),
                     printable_code(e.id).c_str(), e.offset, e.length);
        if (e.has_records)
            std::fprintf(to, "%d\n", e.records);
        else
            std::fputs("-\n", to);
    }
}

// Lists the file table in its stored order; the effect position is added only when it is 1 or
// more.
void print_files(FILE* to, const ProjectInfo& info) {
    if (info.files.empty()) return;
    std::fprintf(to, "files (%zu):\n", info.files.size());
    for (const FileInfo& f : info.files) {
        std::fprintf(to, "  file %d (%s): name1 %s, name2 %s, SGI name %s", f.id,
                     printable_code(f.type).c_str(), quoted(f.name1).c_str(),
                     quoted(f.name2).c_str(), quoted(f.sgi_name).c_str());
        if (f.effect_position >= 1) std::fprintf(to, ", effect %d", f.effect_position);
        std::fputc('\n', to);
    }
}

// Walks effect_uses in ascending id order. Ids with a file record print under a heading written
// once, before the first of them; ids without one are gathered into a single line printed last,
// such as " 7 (1 use), 9 (3 uses)".
void print_effect_uses(FILE* to, const ProjectInfo& info) {
    std::string missing;
    bool any = false;
    for (const auto& [id, uses] : info.effect_uses) {
        const FileInfo* f = info_file(info, id);
        if (!f) {
            missing += (missing.empty() ? " " : ", ") + std::to_string(id) + " (" +
                       std::to_string(uses) + (uses == 1 ? " use)" : " uses)");
            continue;
        }
        if (!any) std::fputs("used by the tracks' effect lists:\n", to);
        any = true;
        std::fprintf(to, "  file %d %s: %ld %s", id, quoted(f->name2).c_str(), uses,
                     uses == 1 ? "use" : "uses");
        if (f->effect_position >= 1)
            std::fprintf(to, ", effect %d, SGI %s\n", f->effect_position,
                         quoted(f->sgi_name).c_str());
        else
            std::fputs(", not an effect\n", to);
    }
    if (!missing.empty())
        std::fprintf(to, "file ids the tracks use that the file table lacks:%s\n", missing.c_str());
}

} // namespace

// Prints nothing when there is no info, so an input that could not be opened leaves only its
// stderr line.
void print_info_text(FILE* to, const InfoReport& r) {
    if (!r.info) return;
    const ProjectInfo& info = *r.info;
    std::fprintf(to, "%s: %zu bytes%s\n", r.name.c_str(), info.size,
                 r.complete ? "" : "; damaged, what could be read:");
    print_header(to, info);
    print_directory(to, info);
    print_files(to, info);
    print_effect_uses(to, info);
}
