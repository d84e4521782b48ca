// feedback: the uninstaller's feedback mail to the maker. The comment page's
// send button and the choice page (after a confirmed full removal) call it.
#pragma once

#include <windows.h>

#include "strings.h"

namespace UNINSTALL {

// A PUSHITEM action: userData is the id of the dialog control that holds the
// comment (0: no comment), dialog that dialog's window; text is ignored.
// Returns an empty text.
STRING SendFeedback(int userData, HWND dialog, STRING text);

} // namespace UNINSTALL
