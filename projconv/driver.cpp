/*
 * Converts a project container from its input layout to the output layout: the header is copied
 * with its magic set to "UxVd", the directory is copied into state.head and edited as entries are
 * converted, and each entry's data pass through the output window. convert_to builds a
 * DriverState, and convert_project runs the steps in a fixed order: header, directory, offset
 * check, file table, entries. It then finishes the output and prints one line for the first fault.
 * Every failure goes through fail_input or fail_output, which keep only the first fault. Later
 * steps test input_ok and stop.
 */
#include "driver.h"

#include "entry_types.h"
#include "file_table.h"
#include "hash_table.h"
#include "output.h"
#include "project_info.h"
#include "record_reader.h"
#include "shown_name.h"

#include <algorithm>
#include <cstring>

int convert_mac_filenames = 0;

// Stops at the first zero byte, so 0x41420043 gives "AB" and the trailing 'C' is dropped.
std::string code_text(uint32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char(code >> shift);
        if (c == 0) break;
        s += c;
    }
    return s;
}

void fail_input(DriverState& st, size_t offset, std::string what) {
    // Only the first fault counts, so the line reports where reading first went wrong.
    if (st.fault.set) return;
    st.fault.set = true;
    st.fault.offset = offset;
    st.fault.what = std::move(what);
}

void fail_output(DriverState& st, std::string what) {
    // Tested here as well, so that of_input is cleared only for a fault this call records, never
    // for an earlier input fault.
    if (st.fault.set) return;
    fail_input(st, st.in_pos, std::move(what));
    st.fault.of_input = false;
}

// A code as the bad-input line shows it: one clean line even for binary garbage.
std::string printable_code(uint32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Each byte stays itself if it is printable ASCII other than a backslash, and otherwise
        // becomes \xHH: the bytes 41 0A 5C 42 give A\x0A\x5CB. buf holds the four characters of
        // \xHH plus the terminator.
        unsigned char c = uint8_t(code >> shift);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s += char(c);
        } else {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            s += buf;
        }
    }
    return s;
}

static bool has_project_magic(const DriverState& st) {
    return st.in_size >= 4 && std::memcmp(st.in_base, "UxVd", 4) == 0;
}

static void report_fault(const DriverState& st) {
    // An output fault has no input position, so the line names only the input and the failure.
    if (!st.fault.of_input) {
        std::fprintf(st.diag, "%s: %s: %s\n", st.prog,
                     st.input_name ? st.input_name : "the project", st.fault.what.c_str());
        std::fflush(st.diag);
        return;
    }
    // The magic decides nothing, but when the input fails without it, it most likely
    // was never a project: say that first.
    if (st.input_name && !has_project_magic(st))
        std::fprintf(st.diag, "%s: %s is not a project file (it does not begin with \"UxVd\"); ",
                     st.prog, st.input_name);
    else if (st.input_name)
        std::fprintf(st.diag, "%s: %s: ", st.prog, st.input_name);
    else
        std::fprintf(st.diag, "%s: ", st.prog);
    // entry_index is -1 outside the offset check and the entry loop, so faults there are reported
    // against the header or directory.
    if (st.entry_index >= 0)
        std::fprintf(st.diag, "entry %d (type '%s', id '%s'), input offset %zu: %s\n",
                     st.entry_index, printable_code(st.entry_type).c_str(),
                     printable_code(st.entry_id).c_str(), st.fault.offset, st.fault.what.c_str());
    else
        std::fprintf(st.diag, "header or directory, input offset %zu: %s\n", st.fault.offset,
                     st.fault.what.c_str());
    std::fflush(st.diag);
}

// The directory as the input holds it, as far as whole entries are there.
static void note_directory(ProjectInfo& info, const DirectoryState& dir, const uint8_t* entries,
                           size_t room) {
    info.has_count = true;
    info.dir_word = dir.dir_word;
    info.entry_count = dir.entry_count;
    // Only entries wholly present are noted: a count of 10 with 70 bytes left notes 2, and a
    // negative count notes none.
    const size_t whole =
        dir.entry_count > 0 ? std::min(size_t(dir.entry_count), room / kEntrySize) : 0;
    for (size_t i = 0; i < whole; ++i) {
        const uint8_t* e = entries + kEntrySize * i;
        info.entries.push_back({load_be32(e + kEntryType), load_be32(e + kEntryId),
                                load_be32(e + kEntryOffset), load_be32(e + kEntryLength)});
    }
}

void realign_header(DriverState& state) {
    if (state.in_size < kHeaderSize) {
        fail_input(state, 0, "the input is too short for a project header");
        return;
    }
    uint8_t header[kHeaderSize];
    std::memcpy(header, state.in_base, kHeaderSize);
    if (state.info) {
        state.info->has_header = true;
        std::memcpy(state.info->header, header, kHeaderSize);
    }
    // Only the copy gets the magic; info keeps the header exactly as read.
    std::memcpy(header, "UxVd", 4);
    state.in_pos = kHeaderSize;
    // head starts as the header, the directory is appended to it, and it is written at output
    // offset 0 when the output is finished.
    state.head.assign(header, header + kHeaderSize);
    state.out_pos = kHeaderSize;
}

void realign_dir_entries(DirectoryState& dir, DriverState& state) {
    // in_pos is 12 after the header, so the dir word and the count need the input to reach offset
    // 20.
    if (state.in_size < kDirectoryOffset) {
        fail_input(state, state.in_pos, "the input ends before the entry count");
        return;
    }
    const uint8_t* p = state.in_base + state.in_pos;
    dir.dir_word = load_be32(p);
    dir.entry_count = int32_t(load_be32(p + 4));
    state.head.insert(state.head.end(), p, p + 8);
    state.out_pos += 8;
    state.in_pos += 8;
    // The directory is noted before the count is checked, so a negative or oversized count still
    // shows in info.
    if (state.info) note_directory(*state.info, dir, p + 8, state.in_size - state.in_pos);
    if (dir.entry_count < 0) {
        fail_input(state, kDirWordOffset + 4,
                   "the entry count " + std::to_string(dir.entry_count) + " is negative");
        return;
    }
    dir.dir_bytes = kEntrySize * size_t(dir.entry_count);
    // A count of 3 needs 96 bytes after offset 20. The comparison uses the remaining input and
    // never adds to in_pos.
    if (dir.dir_bytes > state.in_size - state.in_pos) {
        fail_input(state, state.in_pos,
                   "a directory of " + std::to_string(dir.entry_count) +
                       " entries runs past the end of the input");
        return;
    }
    // The directory is edited in this copy as the entries are converted, and goes to
    // the output last.
    dir.entries = state.head.size();
    state.head.insert(state.head.end(), state.in_base + state.in_pos,
                      state.in_base + state.in_pos + dir.dir_bytes);
    state.out_pos += dir.dir_bytes;
    state.in_pos += dir.dir_bytes;
}

static uint8_t* entry_at(DriverState& st, const DirectoryState& dir, int32_t i) {
    return st.head.data() + dir.entries + kEntrySize * size_t(i);
}

// Every entry's data must lie behind the directory and start inside the input, or
// converted data would overwrite the directory or be read from nowhere.
static bool check_entry_offsets(DriverState& st, const DirectoryState& dir) {
    // With 2 entries, data_start is 20 + 64 = 84, and any offset below 84 is refused. An offset
    // equal to in_size passes, and an empty prefix then reads nothing.
    const size_t data_start = kDirectoryOffset + dir.dir_bytes;
    for (int32_t i = 0; i < dir.entry_count; ++i) {
        const uint8_t* e = entry_at(st, dir, i);
        uint32_t offset = load_be32(e + kEntryOffset);
        st.entry_index = i;
        st.entry_type = load_be32(e + kEntryType);
        st.entry_id = load_be32(e + kEntryId);
        // This is the input offset of the entry's offset field itself, not of its data.
        const size_t at = kDirectoryOffset + kEntrySize * size_t(i) + kEntryOffset;
        if (offset < data_start) {
            fail_input(st, at,
                       "its data offset " + std::to_string(offset) +
                           " lies inside the header or directory");
            return false;
        }
        if (offset > st.in_size) {
            fail_input(st, at,
                       "its data offset " + std::to_string(offset) +
                           " lies past the end of the input (" + std::to_string(st.in_size) +
                           " bytes)");
            return false;
        }
    }
    // Reset so that a fault while the file table is built is not pinned on the last entry checked.
    st.entry_index = -1;
    return true;
}

static void read_prefix(DriverState& st, CurrentItem& item, uint32_t type) {
    Prefix prefix = prefix_of(type);
    size_t n = prefix == Prefix::Word32 ? 4 : prefix == Prefix::Word16 ? 2 : 0;
    // The subtraction cannot wrap: check_entry_offsets keeps every entry offset at or below
    // in_size.
    if (n > st.in_size - st.in_pos) {
        fail_input(st, st.in_pos, "the input ends inside the entry's prefix");
        return;
    }
    const uint8_t* p = st.in_base + st.in_pos;
    if (prefix == Prefix::Word32) item.prefix32 = int32_t(load_be32(p));
    if (prefix == Prefix::Word16) item.prefix16 = int16_t(load_be16(p));
    st.in_pos += n;
}

static void convert_entry(DriverState& st, const DirectoryState& dir, CurrentItem& item,
                          int32_t i) {
    uint8_t* e = entry_at(st, dir, i);
    const uint32_t type = load_be32(e + kEntryType);
    st.entry_index = i;
    st.entry_type = type;
    st.entry_id = load_be32(e + kEntryId);

    st.in_pos = load_be32(e + kEntryOffset);
    read_prefix(st, item, type);
    if (!input_ok(st)) return;
    // entries[i] exists because the directory passed its size check, so note_directory noted every
    // entry.
    if (st.info && prefix_of(type) == Prefix::Word16) {
        st.info->entries[size_t(i)].has_records = true;
        st.info->entries[size_t(i)].records = item.prefix16;
    }
    item.data = st.in_pos;
    // The entry's new offset is stored in the directory copy before conversion. Its length is
    // stored after, as the bytes the realigner advanced out_pos by.
    const size_t offset = st.out_pos;
    if (offset > UINT32_MAX) {
        fail_input(st, st.in_pos, "the converted project would outgrow 32-bit offsets");
        return;
    }
    store_be32(e + kEntryOffset, uint32_t(offset));
    item.id = st.entry_id;

    // An unknown type or id gets a message and no realign call. out_pos does not move, so the
    // entry keeps an offset and gets length 0.
    if (const EntryType* t = find_entry_type(type)) {
        if (accepts_id(*t, item.id)) {
            t->realign(item, st);
        } else {
            std::fprintf(st.diag, "Unknown entry ID: %s for directory entry type: %s\n",
                         shown_name(code_text(item.id)).c_str(),
                         shown_name(code_text(type)).c_str());
            std::fflush(st.diag);
        }
    } else {
        // A hostile code must not reach a terminal as an escape sequence.
        std::fprintf(st.diag, "Unknown directory entry type: %s\n",
                     shown_name(code_text(type)).c_str());
        std::fflush(st.diag);
    }
    if (!input_ok(st)) return;
    store_be32(e + kEntryLength, uint32_t(st.out_pos - offset));
}

// The file table as far as it was read, in the order of the 'FILE' entry.
static void note_files(ProjectInfo& info, const DriverState& st) {
    // Ids that have no record in the table are skipped; the order follows file_ids.
    for (int16_t id : st.file_ids) {
        const FileRecord* rec = find_file(st, id);
        if (!rec) continue;
        info.files.push_back({rec->file_id, rec->file_type, rec->name1, rec->name2,
                              rec->name2_sgi.substr(0, rec->name2_len), rec->effect_position});
    }
}

int convert_project(DriverState& state) {
    DirectoryState dir;
    CurrentItem item;
    state.entry_index = -1;
    realign_header(state);
    if (input_ok(state)) realign_dir_entries(dir, state);
    // The file table is complete before any entry is converted; offsets are checked
    // first, so it is read only from where the directory says entry data lie.
    if (input_ok(state) && check_entry_offsets(state, dir)) {
        state.file_table = _MakeHashTable(2);
        create_file_table(dir, state);
        if (state.info) note_files(*state.info, state);
    }
    // out_pos jumps to the first entry's input offset, so the first entry's converted data start
    // at the same offset as in the input.
    if (input_ok(state) && dir.entry_count != 0) {
        state.out_pos = load_be32(entry_at(state, dir, 0) + kEntryOffset);
        for (int32_t i = 0; i < dir.entry_count && input_ok(state); ++i)
            convert_entry(state, dir, item, i);
    }
    // The file table is freed and the output finished even after a fault; the fault is reported
    // afterwards.
    free_file_table(state);
    out_finish(state);
    if (!input_ok(state)) {
        report_fault(state);
        return -1;
    }
    return 0;
}

int convert_buffer(std::span<const uint8_t> in, MemoryOutput& out, size_t& out_len, FILE* diag,
                   const char* prog, const char* input_name) {
    return convert_to(in, out.window, out_len, diag, prog, input_name);
}

size_t output_bound(size_t in_size) {
    // The bound is 64 times the input plus 64 MiB, so a 1 MiB input may grow to 128 MiB. An input
    // so large that this would overflow gives SIZE_MAX instead.
    constexpr size_t kSlack = size_t(64) << 20;
    return in_size > (SIZE_MAX - kSlack) / 64 ? SIZE_MAX : 64 * in_size + kSlack;
}

int convert_to(std::span<const uint8_t> in, OutputWindow& out, size_t& out_len, FILE* diag,
               const char* prog, const char* input_name, ProjectInfo* info) {
    DriverState state;
    state.in_base = in.data();
    state.in_size = in.size();
    state.out = &out;
    state.diag = diag;
    state.prog = prog;
    state.input_name = input_name;
    state.info = info;
    const size_t bound = out.max_size ? out.max_size : output_bound(in.size());
    // Whatever bound the output asks for, 32-bit offsets cap the project at 2^32 bytes.
    state.out_limit = std::min(bound, kFormatLimit);
    int r = convert_project(state);
    // A failed conversion reports length 0, whatever was written before the fault.
    out_len = r == 0 ? state.out_pos : 0;
    return r;
}
