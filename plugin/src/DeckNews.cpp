// The news a host may ask for beyond the record: filed by the reply reader as
// replies come, read by GetDeckNews.
#include "DeckNews.h"

#include "PluginInternal.h"
#include "Sony422.h"
#include "X-Tarnwick.h"

#include <cstring>
#include <poll.h>

namespace {

DeckNews gNews{};

// The receive port's descriptor stays readable with nothing queued once the
// line has ended.
bool LineEnded() {
    if (!rpOK) return false;
    int fd = tsGetFD(rp);
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && tsGetFilledBytes(rp) == 0;
}

} // namespace

void NoteReply(uint8_t cmd1, uint8_t cmd2, const uint8_t* data, int64_t stamp) {
    gNews.replyUst = stamp;
    if (cmd2 == 0x20) {
        gNews.statusUst = stamp;
    } else if (cmd1 == 0x11 && cmd2 == 0x12) {
        gNews.refusedUst = stamp;
        gNews.refusedError = data[0];
    } else if (cmd1 == 0x70 && cmd2 == 0x0D) {
        gNews.noTimeUst = stamp;
    }
}

void NoteTime(int64_t stamp) {
    gNews.timeUst = stamp;
}

void NoteDamagedReply() {
    gNews.damaged++;
}

extern "C" TW_EXPORT void GetDeckNews(DeckNews* out) {
    if (!out) return;
    std::memcpy(gNews.status, localdata.status, sizeof gNews.status);
    gNews.sentUst = LastSentUST;
    gNews.lineEnded = LineEnded() ? 1 : 0;
    *out = gNews;
}
