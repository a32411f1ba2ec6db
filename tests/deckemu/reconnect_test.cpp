// Controllers that come and go: each opens the deck's pseudo-terminal, sets
// 38400 8O1 as a serial library does (the call must succeed), talks and closes,
// one after another on one deck. A pseudo-terminal holds no parity, and the C
// library reports EINVAL for a request whose only change is the parity it cannot
// make, so this fails from the second client on unless the deck clears the
// parity flag each client leaves.
#include "deck_fixture.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

using linetest::FormatStyle;

namespace {

struct Client {
    const char* name;
    FormatStyle style;
};

const Client kClients[] = {
    {"Raw8O1", FormatStyle::Raw8O1},
    {"PySerial", FormatStyle::PySerial},
    {"CflagOnly", FormatStyle::CflagOnly},
};

void PrintTo(const Client& c, std::ostream* os) {
    *os << c.name;
}

// The parity flag a client's 8O1 request left is cleared.
bool parity_cleared(const deckemu::ServedDeck& served) {
    termios now{};
    return tcgetattr(served.pty.slave, &now) == 0 && !(now.c_cflag & PARODD);
}

// One session: open, set the format, talk, close.
void session(deckemu::ServedDeck& served, const Client& c, int round) {
    SCOPED_TRACE(std::string(c.name) + " client " + std::to_string(round + 1));
    int error = 0;
    int fd = linetest::open_8o1(served.path(), c.style, error);
    ASSERT_GE(fd, 0) << "setting 38400 8O1: " << std::strerror(error);
    EXPECT_EQ(hex(linetest::transact(fd, {0x00, 0x11})), "12 11 20 25 68 ");
    // 11 and 13 are flow-control bytes on a cooked line: they come through.
    EXPECT_EQ(hex(linetest::transact(fd, {0x61, 0x0C, 0x01})), "74 04 11 13 11 11 BE ");
    close(fd);
}

class Reconnect : public ::testing::TestWithParam<Client> {};

} // namespace

TEST_P(Reconnect, FiveClientsOneAfterAnotherEachSetTheFormat) {
    // 11:11:13:11 at 30 frames, non-drop
    deckemu::ServedDeck served(config_at(30, false, 1208201));
    // Each reconnects the moment the last has closed.
    for (int round = 0; round < 5; ++round) session(served, GetParam(), round);
}

INSTANTIATE_TEST_SUITE_P(Clients, Reconnect, ::testing::ValuesIn(kClients),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reconnect, ClientsOfEveryKindTakeTurns) {
    deckemu::ServedDeck served(config_at(30, false, 1208201));
    const Client order[] = {kClients[1], kClients[0], kClients[2], kClients[1],
                            kClients[1], kClients[0], kClients[2], kClients[0]};
    int round = 0;
    for (const Client& c : order) session(served, c, round++);
}

TEST(Reconnect, AClientGoneWithoutAWordLeavesTheLineReadyToo) {
    deckemu::ServedDeck served(config_at(30, false, 1208201));
    for (int round = 0; round < 3; ++round) {
        int error = 0;
        int fd = linetest::open_8o1(served.path(), FormatStyle::PySerial, error);
        ASSERT_GE(fd, 0) << "client " << round + 1 << ": " << std::strerror(error);
        close(fd);
        // The deck sees the close a moment later; a generous bound.
        bool cleared = false;
        for (int i = 0; i < 400 && !cleared; ++i) {
            cleared = parity_cleared(served);
            if (!cleared) usleep(5000);
        }
        ASSERT_TRUE(cleared);
    }
    session(served, kClients[1], 3);
}

TEST(Reconnect, TheNextClientsFormatHoldsUntilItReadsItBack) {
    // The C library sets a format and then reads the line back, calling the
    // request refused when nothing seems to have changed. Here the read-back
    // waits until the deck has taken in the first client's close and the next
    // one's open (it is held up sending a late reply meanwhile): the parity the
    // next client set must still be there.
    deckemu::ServedDeck served(config_at(30, false, 1208201));
    int error = 0;
    int first = linetest::open_8o1(served.path(), FormatStyle::Raw8O1, error);
    ASSERT_GE(first, 0) << std::strerror(error);
    deckemu::deck_inject_late_reply(served.deck, 300);
    linetest::send_bytes(first, linetest::framed({0x00, 0x11}));
    usleep(50'000); // the deck has read the request and is waiting to reply
    close(first);

    int next = open(served.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(next, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(next, &before), 0);
    termios wanted = before;
    cfsetispeed(&wanted, B38400);
    cfsetospeed(&wanted, B38400);
    wanted.c_cflag |= CS8 | PARENB | PARODD;
    ASSERT_EQ(ioctl(next, TCSETS, &wanted), 0);
    usleep(600'000); // the late reply has gone and the events have been read
    termios after{};
    ASSERT_EQ(tcgetattr(next, &after), 0);
    EXPECT_TRUE(after.c_cflag & PARODD) << "the deck cleared the parity the next client set";
    close(next);
}
