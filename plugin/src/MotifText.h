// Texts in and out of the plug-in's Motif dialogs.
#pragma once

#include <Xm/SelectioB.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

// A compound string of the text in the current locale; free with XmStringFree.
inline XmString LocalizedString(const char* text) {
    return XmStringCreateLocalized(const_cast<char*>(text));
}

// A copy of a selection dialog's text field; free with XtFree.
inline char* SelectionText(Widget dialog) {
    return XmTextGetString(XmSelectionBoxGetChild(dialog, XmDIALOG_TEXT));
}
