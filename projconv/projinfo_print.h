// How projinfo shows one project: plain text for people, JSON for scripts.
#pragma once

#include "project_info.h"

#include <cstdio>
#include <string>

struct InfoReport {
    std::string name; // the file's name as shown (escaped)
    const ProjectInfo* info = nullptr;
    bool complete = false; // the whole project could be read
    std::string messages;  // the converter's lines (the last one says what failed)
};

void print_info_text(FILE* to, const InfoReport& r);

// One JSON document on one line.
void print_info_json(FILE* to, const InfoReport& r);
