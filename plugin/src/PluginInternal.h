// Helpers shared by the plug-in's modules and offered to no one else.
#pragma once

#include <cstdint>
#include <string>

#include "TimeUtils.h"
#include "VendaloXAPI.h"

// The serial library's trace level for the ports the plug-in opens (see
// TraceSetting.cpp).
extern int gSerialTrace;

// The current UST in nanoseconds.
int64_t UstNow();

// The scheduler sleep: n units of 10 ms.
void sginap(long units);

// Writes one frame to the transmit port, every byte with the same stamp, and
// notes which status bytes a status request asks for.
void WriteFrame(const uint8_t* bytes, int count, int64_t stamp, int* statuses = nullptr);

// For each count of status bytes, the first status byte the most recent status
// request of that count asked for: a status reply with that many bytes fills the
// deck context's status from there.
extern uint8_t gStatusStartForCount[16];

// Waits until the receive port holds a byte, at most timeoutNs; true when it does.
bool AwaitReceivedByte(int64_t timeoutNs);

// After a probe without a usable reply: empties the line until it has been
// quiet for a second (at most 5 s of traffic).
void DrainLine();

// Closes whichever ports are open.
void CloseSerialPorts();

// Decimal value of a calibration text: optional sign and digits after any
// leading blanks, 0 when there are none; saturates at the 32-bit range.
int32_t CalibrationValue(const char* text);

// Device data (the host's private data for the record) and the record of the
// current entry call.
extern DeviceRecord* theDataPtr;
int32_t InitializeDeviceData(DeviceRecord* rec, int32_t portId, const char* name);
int32_t GetDeviceData(DeviceRecord* rec);
// VDX_GetData of a setting of the kind the plug-in stores under `key`; a setting
// of the other kind counts as absent, with a line on standard error.
int32_t GetSetting(DeviceRecord* rec, int32_t key, int32_t kind, intptr_t* out);
void FinalizeDeviceData(DeviceRecord* rec);
void GetTCSystemTime(int64_t* ustOut);
void PrepareInsertEdit(int32_t timeCode, uint32_t value);

// The text an alert shows (see DoAlertSystem).
std::string ComposeAlert(int16_t group, int16_t alertNo, int16_t errorClass, int16_t vtrErrorNo,
                         const char* text);

// Shows a modal dialog and runs its event loop: every event fetched from the
// dialog parent's application context goes to the host until *visible drops to
// 0 (its buttons) or the dialog is taken down otherwise (the window manager's
// close). *visible is 1 meanwhile and as it was afterwards; the dialog is then
// destroyed.
void RunModalDialog(Widget dialog, int* visible);

// The alert dialog's OK callback: ends its loop and takes it down.
extern "C" TW_EXPORT void PopdownDialog(Widget w, XtPointer clientData, XtPointer callData);

// The status cycle of a cmdStatus request: polls the deck on the host's video
// clock and fills the record with the mode and the field-dated position; 0.
int RunStatusCycle(DeviceRecord* rec);

// The setup dialogs behind dsSetup: the serial port selector and, from its
// "More" button, the calibration prompt. 0 or the host error that stopped it.
int32_t DoSetup(DeviceRecord* rec);
extern DeviceRecord* ptheData; // the record of the setup in progress

// The port selector's "More" button: runs the calibration prompt, stores what
// it accepts (key 3) and sets iFudge.
void MoreDialog(Widget w, XtPointer clientData, XtPointer callData);
