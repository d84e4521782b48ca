// unzipper, Windows half: the installer's replace question as a message box.
#include "unzipper.h"

#include "osys.h"
#include "messagebox.h"

#include <windows.h>

STRING MESSAGEBOXQUESTION::Text(int id) { return OSYS::GetStringFromResource(id, module); }

// Modal on the calling thread (the copy worker), owned by the active window.
bool MESSAGEBOXQUESTION::AskYesNo(const STRING& caption, const STRING& question)
{
    return OSYS::MessageYesNo(GetActiveWindow(), caption, question);
}
