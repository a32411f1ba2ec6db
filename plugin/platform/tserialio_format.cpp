// Line format: the termios settings a port asks for, and what a device that did
// not take all of them refused.
#include <cstdio>

#include "raw_format.h"
#include "tserialio_internal.h"

using serialline::data_bits;
using serialline::parity_name;
using serialline::stop_bits;

bool ts_baud_supported(speed_t baud) {
    speed_t constant;
    return serialline::speed_constant(baud, &constant);
}

bool ts_line_settings(const TSconfigRec& config, const termios& current, termios* wanted) {
    speed_t speed;
    if (!serialline::speed_constant(config.baud, &speed)) return false;
    *wanted = serialline::raw_settings(current, config.cflag, speed);
    return true;
}

std::string ts_line_refusal(const termios& wanted, const termios& got, bool isPty) {
    return serialline::refusal(wanted, got, isPty, "device");
}

std::string ts_format_text(tcflag_t cflag, speed_t baud) {
    char text[128];
    snprintf(text, sizeof text, "%d data bits, parity %s, %d stop bit%s, %u baud%s",
             data_bits(cflag), parity_name(cflag), stop_bits(cflag),
             stop_bits(cflag) > 1 ? "s" : "", baud, (cflag & CRTSCTS) ? ", RTS/CTS" : "");
    return text;
}
