// What a project holds, as the converter reads it: the header, the directory, the
// file table and the files the tracks' effect lists use. Collected by the
// converter's own walk over the project (the driver, the file table and the track
// realigner note what they read), so that what is shown is what a conversion sees.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

struct EntryInfo {
    uint32_t type = 0, id = 0, offset = 0, length = 0; // as the directory gives them
    bool has_records = false; // read: the entry has a 16-bit count and it was reached
    int32_t records = 0;
};

struct FileInfo {
    int16_t id = 0;
    uint32_t type = 0;
    std::string name1, name2; // as read
    std::string sgi_name;     // the second name as projconv -c writes it
    int32_t effect_position = -1;
};

struct ProjectInfo {
    size_t size = 0;         // of the input
    bool has_header = false; // the 12 header bytes were there
    uint8_t header[12] = {}; // the magic and the 8 bytes after it
    bool has_count = false;  // dir_word and the entry count were there
    uint32_t dir_word = 0;
    int32_t entry_count = 0;
    std::vector<EntryInfo> entries;      // the directory entries the input holds whole
    std::vector<FileInfo> files;         // the file table, in the 'FILE' entry's order
    std::map<int16_t, long> effect_uses; // file id -> entries in the tracks' effect lists
};

// Reads the project as a conversion with -c would, writing nothing. 0 when it
// converts; -1 when it does not, after the converter's one line on `diag` (with
// `prog` and `input_name` as a conversion's line has them). Either way `info` holds
// what could be read.
int read_project_info(std::span<const uint8_t> in, ProjectInfo& info, FILE* diag, const char* prog,
                      const char* input_name);

// The file table's record for `id`, or null when the table lacks it.
const FileInfo* info_file(const ProjectInfo& info, int16_t id);
