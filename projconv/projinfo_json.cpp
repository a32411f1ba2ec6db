// projinfo --json: one document per project, on one line. Names are byte strings:
// valid UTF-8 passes, control characters and any other byte are written as \u00XX
// (the byte read as Latin-1), so the document is always valid JSON.

#include "container.h"
#include "projinfo_print.h"
#include "shown_name.h"

namespace {

std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const size_t n = printable_sequence(s, i);
        // printable_sequence returns 1 for '"' and '\\', so they are excluded here to reach the
        // escaping branch below.
        if (n > 0 && s[i] != '"' && s[i] != '\\') {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        if (s[i] == '"' || s[i] == '\\') {
            out += '\\';
            out += s[i];
        } else {
            char buf[7];
            std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(uint8_t(s[i])));
            out += buf;
        }
        ++i;
    }
    return out + "\"";
}

std::string code_json(uint32_t code) {
    const char b[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return json_string(std::string_view(b, 4));
}

// The magic (bytes 0 to 3) is written as a code; bytes 4 to 11 go out as 16 uppercase hex digits.
// dir_word and entry_count appear only when they were read.
std::string header_json(const ProjectInfo& info) {
    if (!info.has_header) return "null";
    std::string hex;
    for (int i = 4; i < 12; ++i) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", info.header[i]);
        hex += buf;
    }
    std::string out =
        "{\"magic\":" + code_json(load_be32(info.header)) + ",\"bytes\":\"" + hex + "\"";
    if (info.has_count)
        out += ",\"dir_word\":" + std::to_string(info.dir_word) +
               ",\"entry_count\":" + std::to_string(info.entry_count);
    return out + "}";
}

std::string directory_json(const ProjectInfo& info) {
    std::string out = "[";
    for (size_t i = 0; i < info.entries.size(); ++i) {
        const EntryInfo& e = info.entries[i];
        out += std::string(i ? "," : "") + "{\"index\":" + std::to_string(i) +
               ",\"type\":" + code_json(e.type) + ",\"id\":" + code_json(e.id) +
               ",\"offset\":" + std::to_string(e.offset) +
               ",\"length\":" + std::to_string(e.length) +
               ",\"records\":" + (e.has_records ? std::to_string(e.records) : "null") + "}";
    }
    return out + "]";
}

// Effect positions below 1, including the default -1, are written as null.
std::string files_json(const ProjectInfo& info) {
    std::string out = "[";
    for (size_t i = 0; i < info.files.size(); ++i) {
        const FileInfo& f = info.files[i];
        out +=
            std::string(i ? "," : "") + "{\"id\":" + std::to_string(f.id) +
            ",\"type\":" + code_json(f.type) + ",\"name1\":" + json_string(f.name1) +
            ",\"name2\":" + json_string(f.name2) + ",\"sgi_name\":" + json_string(f.sgi_name) +
            ",\"effect\":" + (f.effect_position >= 1 ? std::to_string(f.effect_position) : "null") +
            "}";
    }
    return out + "]";
}

// The file ids the effect lists use: those the file table has, and those it lacks.
void uses_json(const ProjectInfo& info, std::string& used, std::string& missing) {
    // effect_uses is a std::map, so both arrays come out in ascending file id order; a size above
    // 1 means an element already follows the opening bracket.
    used = missing = "[";
    for (const auto& [id, uses] : info.effect_uses) {
        const FileInfo* f = info_file(info, id);
        std::string& to = f ? used : missing;
        if (to.size() > 1) to += ",";
        to += "{\"file_id\":" + std::to_string(id) + ",\"uses\":" + std::to_string(uses);
        if (f)
            to += ",\"effect\":" +
                  (f->effect_position >= 1 ? std::to_string(f->effect_position) : "null") +
                  ",\"name\":" + json_string(f->name2) +
                  ",\"sgi_name\":" + json_string(f->sgi_name);
        to += "}";
    }
    used += "]";
    missing += "]";
}

// The line that says why the project could not be read whole: the last one.
std::string error_line(const InfoReport& r) {
    // A complete read gives null even when messages exist. Otherwise the trailing newline is
    // dropped and the text after the last remaining newline is kept; rfind's npos plus one wraps
    // to 0, so a single line is kept whole.
    if (r.complete || r.messages.empty()) return "null";
    std::string text = r.messages;
    if (text.back() == '\n') text.pop_back();
    return json_string(text.substr(text.rfind('\n') + 1));
}

} // namespace

// Without info, as when the input could not be opened, only file, complete and error are written.
void print_info_json(FILE* to, const InfoReport& r) {
    std::string doc = "{\"file\":" + json_string(r.name) +
                      ",\"complete\":" + (r.complete ? "true" : "false") +
                      ",\"error\":" + error_line(r);
    if (const ProjectInfo* info = r.info) {
        std::string used, missing;
        uses_json(*info, used, missing);
        doc += ",\"size\":" + std::to_string(info->size) + ",\"header\":" + header_json(*info) +
               ",\"directory\":" + directory_json(*info) + ",\"files\":" + files_json(*info) +
               ",\"effects_used\":" + used + ",\"missing_file_ids\":" + missing;
    }
    // json_string escapes every control byte, so this newline is the only one and the document
    // stays on one line.
    doc += "}\n";
    std::fputs(doc.c_str(), to);
}
