// Labels as a user types them and as they are shown.
#include "label_text.h"

#include <gtest/gtest.h>
#include <utility>

using timecode::Label;

namespace {

TEST(LabelText, Shown) {
    EXPECT_EQ(timecode::format_label({0, 1, 0, 2}, true), "00:01:00;02");
    EXPECT_EQ(timecode::format_label({1, 2, 3, 4}, false), "01:02:03:04");
    EXPECT_EQ(timecode::format_label({23, 59, 59, 29}, true), "23:59:59;29");
}

// One or two digits a field, ':', ';' or '.' between them, in any mix; nothing a
// number reader would also take (signs, spaces, a third digit). Whether the label
// exists at a rate is not the reader's business: 99:99:99:99 reads.
TEST(LabelText, Typed) {
    const std::pair<const char*, Label> taken[] = {
        {"01:02:03:04", {1, 2, 3, 4}},  {"00:01:00;02", {0, 1, 0, 2}},
        {"01:02:03.04", {1, 2, 3, 4}},  {"1:2:3:4", {1, 2, 3, 4}},
        {"1;02.3:04", {1, 2, 3, 4}},    {"23:59:59;29", {23, 59, 59, 29}},
        {"0:0:0:0", {0, 0, 0, 0}},      {"99:99:99:99", {99, 99, 99, 99}},
        {"01:10:00;00", {1, 10, 0, 0}}, {"01:10:00:00", {1, 10, 0, 0}},
        {"01:10:00.00", {1, 10, 0, 0}}, {"1;10;0;0", {1, 10, 0, 0}},
    };
    for (const auto& [text, label] : taken) EXPECT_EQ(timecode::parse_label(text), label) << text;
    for (const char* text : {"", "1:2:3", "01:00:00", "01:02:03:04x", "1:2:3:4:5", "001:02:03:04",
                             "1:2:3:", ":1:2:3", "+1:2:3:4", "+1:00:00:00", " 1:2:3:4", "1:-2:3:4",
                             "1: 2:3:4", "1-2-3-4", "1::2:3", "a:b:c:d"})
        EXPECT_EQ(timecode::parse_label(text), std::nullopt) << text;
}

} // namespace
