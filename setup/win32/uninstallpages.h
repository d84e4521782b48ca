// uninstallpages: the page functions of the uninstaller's step table and the
// one way its pages ask the user. Each page prepares itself, runs the wizard
// frame and returns the page result (setupdialog.h).
#pragma once

#include "setupdialog.h"

int FeedbackCommentPage(SETUPDIALOG* frame, DATADIALOG* page);   // step 11, dialog 2013
int ChoicePage(SETUPDIALOG* frame, DATADIALOG* page);    // step 12, dialog 2014
int RemovalPage(SETUPDIALOG* frame, DATADIALOG* page);   // step 7, dialog 2015

namespace UNINSTALL {

// Asks a Yes/No question; while Unattended is set nothing is shown and the
// question gets the answer given for that case.
bool Ask(HWND owner, const char* caption, const char* text, bool unattendedAnswer);

// A text of the language library with "$PROGRAM" replaced by the product name.
STRING ProductText(int id);

} // namespace UNINSTALL
