// unzipper, Windows half: the installer's replace question as a message box.
#include "unzipper.h"

#include "osys.h"

#include <windows.h>

STRING MESSAGEBOXQUESTION::Text(int id) { return OSYS::GetStringFromResource(id, module); }

// Modal on the calling thread (the copy worker), owned by the active window.
bool MESSAGEBOXQUESTION::AskYesNo(const STRING& caption, const STRING& question)
{
    return MessageBoxA(GetActiveWindow(), question, caption, MB_ICONQUESTION | MB_YESNO | MB_SETFOREGROUND) == IDYES;
}
