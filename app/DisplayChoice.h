#pragma once
// Where the window can go. Qt ends the process with an abort and a core file
// when it cannot reach the display it was pointed at; a program started from a
// shell without a display says so in one line instead, and a hidden run needs
// no display at all: it runs on the offscreen platform. A platform chosen by
// the user (QT_QPA_PLATFORM) is taken as it is.
#include <QString>

enum TDisplayChoice {
    dcAsConfigured, // the user chose a platform, or Qt finds the display itself
    dcProbing,      // a display is named; the offscreen platform catches a failure
    dcHeadless,     // no display, hidden run: offscreen
    dcNone,         // no display and a window to show
};

// Before the application object exists; may set QT_QPA_PLATFORM and silence
// Qt's own complaints about a display it cannot reach.
TDisplayChoice ChooseDisplay(bool Hidden);

// After the application object exists: true when the window has somewhere to
// go (or needs nowhere). Restores Qt's messages.
bool DisplayUsable(TDisplayChoice Choice, bool Hidden);

// The one line for standard error when there is no usable display.
QString NoDisplayMessage();
