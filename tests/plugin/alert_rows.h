// The alerts of the system: how each is raised (group, alert number, class,
// VTR error number, caller's text) and what the user reads.
#pragma once

#include <cstdint>

namespace plugintest {

// Each row of the alert table with what the user reads.
struct AlertRow {
    int16_t group, alert, errorClass, vtrError;
    const char* text;
    const char* shown;
};

inline const AlertRow kAlertRows[] = {
    {5000, 4, 5000, 0, " MachineNotReady: ReplyTimeOut",
     "Device Control problem:\n MachineNotReady: ReplyTimeOut"},
    {5000, 6, 5002, 12, " MachineNotReady: Stat_Local",
     "Video machine not responding:\nSwitch Local/Remote switch to 9-pin Remote."},
    {5000, 7, 5002, 10, " MachineNotReady: Stat_CassOut",
     "Cannot complete command:\nNo media in machine."},
    {5000, 9, 0, 0, " DoLocate: Illegal preroll value",
     "TW-Tickwell requires a preroll of at least 3 seconds.\n DoLocate: Illegal preroll value"},
    {0, 0, 100, 0, " TW_Tickwell can't open serial port.  Maybe in use or getty.",
     " TW_Tickwell can't open serial port.  Maybe in use or getty."},
    {0, 0, 100, 0, " VTR does not respond.  Check cable.", " VTR does not respond.  Check cable."},
    // Alert 11 shows the same line as alert 9; VTR errors 5 and 7 are the rows
    // that 10 and 12 stand in for.
    {5000, 11, 5002, 5, "unused",
     "TW-Tickwell requires a preroll of at least 3 seconds.\n"
     "No media in machine."},
    {5000, 1, 5002, 7, "unused",
     "Not enough memory to continue.\n"
     "Switch Local/Remote switch to 9-pin Remote."},
};

} // namespace plugintest
