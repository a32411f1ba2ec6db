// The serial port selector behind dsSetup: a Motif selection dialog in which the
// user picks or types the deck's device; the choice is stored, the port reopened
// on it and the deck probed. Its "More" button opens the calibration prompt.
#include "MotifText.h"
#include "PluginInternal.h"
#include "Sony422.h"
#include "X-Tarnwick.h"

#include <Xm/List.h>
#include <Xm/SelectioB.h>
#include <Xm/Xm.h>
#include <cstdio>
#include <cstring>
#include <string>

#include <vector>

#include "printable_name.h"
#include "serial_ports.h"

DeviceRecord* ptheData = nullptr;

namespace {

constexpr const char* kDefaultDevice = "/dev/ttyts2";
const char* const char_list_items[2] = {"/dev/ttyts1", "/dev/ttyts2"};

int gVisible = 0;
char* gFileName = nullptr; // the stored path (the host's) or the accepted text (ours)
int gNeedsFree = 0;

void PopdownSelector(Widget, XtPointer clientData, XtPointer) {
    gVisible = 0;
    XtUnmanageChild(static_cast<Widget>(clientData));
}

void GetString(Widget w, XtPointer, XtPointer) {
    gFileName = SelectionText(w);
    gNeedsFree = 1;
}

void ReleaseFileName() {
    if (gNeedsFree) XtFree(gFileName);
    gNeedsFree = 0;
    gFileName = nullptr;
}

Widget BuildSelector(Widget parent, const char* current) {
    // The two fixed entries, then the serial lines this machine has.
    std::vector<std::string> names(char_list_items, char_list_items + 2);
    for (const SerialPortName& port : ts_serial_ports()) names.push_back(port.path);
    std::vector<XmString> items;
    for (const std::string& name : names)
        items.push_back(XmStringCreate(const_cast<char*>(name.c_str()),
                                       const_cast<char*>(XmFONTLIST_DEFAULT_TAG)));
    XmString title = LocalizedString("VTR Serial Port Selector");
    XmString label = LocalizedString("Select One:");
    XmString text = LocalizedString(current);
    XmString more = LocalizedString("More");
    Arg args[6];
    int n = 0;
    XtSetArg(args[n], XmNlistItems, items.data()), n++;
    XtSetArg(args[n], XmNlistItemCount, int(items.size())), n++;
    XtSetArg(args[n], XmNdialogTitle, title), n++;
    XtSetArg(args[n], XmNlistLabelString, label), n++;
    XtSetArg(args[n], XmNtextString, text), n++;
    XtSetArg(args[n], XmNhelpLabelString, more), n++;
    Widget dialog = XmCreateSelectionDialog(parent, const_cast<char*>("optionsDialog"), args, n);
    // Motif keeps copies of what it was given.
    for (XmString s : items) XmStringFree(s);
    for (XmString s : {title, label, text, more}) XmStringFree(s);

    XtUnmanageChild(XmSelectionBoxGetChild(dialog, XmDIALOG_APPLY_BUTTON));
    XtAddCallback(dialog, XmNokCallback, PopdownSelector, dialog);
    XtAddCallback(dialog, XmNokCallback, GetString, nullptr);
    XtAddCallback(dialog, XmNcancelCallback, PopdownSelector, dialog);
    XtAddCallback(dialog, XmNhelpCallback, MoreDialog, nullptr);
    return dialog;
}

// Without a dialog parent the selector's text goes to standard error and the
// stored path is taken as if OK had been pressed.
void DescribeSelector(const char* current) {
    std::fprintf(stderr, "VTR Serial Port Selector\nSelect One: %s %s\n%s\n", char_list_items[0],
                 char_list_items[1], ts_printable(current).c_str());
}

void RunSelector(DeviceRecord* rec) {
    const char* current = gFileName ? gFileName : kDefaultDevice;
    Widget parent = VDX_GetDialogParent();
    if (!parent) {
        DescribeSelector(current);
        if (!gFileName) gFileName = const_cast<char*>(kDefaultDevice);
        return;
    }
    Widget dialog = BuildSelector(parent, current);
    VDX_DevSuspend(rec);
    RunModalDialog(dialog, &gVisible);
    VDX_DevResume(rec);
}

// A second probe after the reopen: a deck that stays silent is reported.
void ProbeDeck(DeviceRecord* rec) {
    if (readit_verbose) std::fprintf(stderr, "sending\n");
    send1(wp, 0x61, 0x0C, 0x03);
    sginap(3);
    if (readresp(rp, 0, timeout) != 0) return;
    DrainLine();
    DoAlertSystem(rec, 0, 0, 100, 0, 0, " VTR does not respond.  Check cable.");
}

} // namespace

int32_t DoSetup(DeviceRecord* rec) {
    ptheData = rec;
    gFileName = nullptr;
    int32_t r;
    if (VDX_GetState(rec) == 0) {
        r = VDX_InitData(rec, VDX_PRIVATE_TYPE, VDX_PRIVATE_VERSION, 0, 0);
    } else {
        intptr_t stored = 0;
        r = GetSetting(rec, 2, VDX_KIND_TEXT, &stored);
        gFileName = reinterpret_cast<char*>(stored);
        gNeedsFree = 0;
    }
    if (r != 0) {
        gFileName = nullptr;
        return r;
    }

    RunSelector(rec);
    if (!gFileName) return r;

    // Our own copy: the host's text is replaced when the path is stored.
    std::string path = gFileName;
    ReleaseFileName();
    if (path.size() >= sizeof devname) {
        char text[112];
        std::snprintf(text, sizeof text,
                      " Serial device path longer than %zu characters; the device was not changed.",
                      sizeof devname - 1);
        DoAlertSystem(rec, 0, 0, 100, 0, 0, text);
        return r;
    }
    VDX_SetData(rec, 2, VDX_KIND_TEXT, 0, reinterpret_cast<intptr_t>(path.c_str()));
    FinalizeDeviceData(rec);
    r = InitializeDeviceData(rec, twPortID, path.c_str());
    TWOpenUnixPort();
    if (!rpOK || !wpOK)
        DoAlertSystem(rec, 0, 0, 100, 0, 0,
                      " TW_Tickwell can't open serial port.  Maybe in use or getty.");
    // With the ports closed the probe sends nothing and reads nothing.
    if (rpOK && wpOK) ProbeDeck(rec);
    return r;
}
