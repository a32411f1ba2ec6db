// The error texts, the composition of an alert's message from them, and the
// command layer's trace lines.
#include "PluginInternal.h"
#include "Sony422.h"
#include "X-Tarnwick.h"

#include <cstdio>

extern "C" {

const char* const AlertStrings[11] = {
    "Not enough memory to continue.",
    "Unable to open Vossbridge.",
    "An error occurred.",
    "Device Control problem:",
    "Make sure The Plexacard card and software are correctly installed.",
    "Video machine not responding:",
    "Cannot complete command:",
    "Unable to open TW-Tickwell.",
    "Make sure the video deck is turned on and connected to the Modem port.",
    "Make sure the video deck is turned on and connected to the Printer port.",
    "TW-Tickwell requires a preroll of at least 3 seconds.",
};

const char* const VtrErrorStrs[17] = {
    "Bad command.",
    "Connect Sony 422 protocol VTR and/or initialize VTR.",
    "Video sync signal not connected properly.",
    "VTR input signal error.",
    "No media in machine.",
    "Connect Abekas RS-232 port.",
    "Switch Local/Remote switch to 9-pin Remote.",
    "Uninstalled program.",
    "End of tape or stopped.",
    "Sequence aborted by user.",
    "Time code error.",
    "Check the time code board switches on your machine.",
    "Avoid drop frame code and minutes boundaries if possible.",
    "Set VTR mode select switch to Edit. Check write enable button in cassette.",
    "Time code out of range.",
    "Digitizing board not installed.",
    "Media is write-protected.",
};

const char* const DrvrErrorStrs[5] = {
    "Control call error.", "Status call error.",          "Read error.",
    "Write error.",        "Driver not installed error.",
};

const char* const DebugStrs[5] = {
    "PBWriteAsync in PutSerial",
    "SerGetBuf in RcvSony in WaitForCmdReply",
    "PBRead in GetSerial in RcvSony in WaitForCmdReply",
    "SerGetBuf in ResetReceiver",
    "PBRead in GetSerial in ResetReceiver",
};

void NEWBUGMSG(int flag, const char* text) {
    // Written as it stands: none of the texts carries a conversion. An inner
    // step's trace, for whoever traces the plug-in.
    if (flag && text && debug) std::fputs(text, stderr);
}

} // extern "C"

namespace {

constexpr int16_t kGroupWithHeadline = 5000;
constexpr int16_t kClassVtrError = 5002;

// Row n (1-based) of a table, or nothing for a number outside it.
template <std::size_t N> const char* Row(const char* const (&table)[N], int n) {
    return n >= 1 && n <= static_cast<int>(N) ? table[n - 1] : "";
}

} // namespace

std::string ComposeAlert(int16_t group, int16_t alertNo, int16_t errorClass, int16_t vtrErrorNo,
                         const char* text) {
    std::string message;
    if (group == kGroupWithHeadline) {
        // The Modem-port line is never shown: number 9 shows the preroll line.
        message += Row(AlertStrings, alertNo == 9 ? 11 : alertNo);
        message += "\n";
    }
    if (errorClass == kClassVtrError) {
        int n = vtrErrorNo == 10 ? 5 : vtrErrorNo == 12 ? 7 : vtrErrorNo;
        message += Row(VtrErrorStrs, n);
    } else if (text) {
        message += text;
    }
    return message;
}
