// qorhook: the decisions of the QOR product hook (see qorhook.h).
#include "qorhook.h"

#include "setuphook.h"
#include "torvo.h"

namespace {

// Step 3 of the after-page event is the destination page, and 201 is the control that holds its
// folder.
const int DestinationStep = 3;
const int DestinationField = 201;


// The same folder, whatever the letter case or a trailing backslash.
bool SameFolder(STRING a, STRING b)
{
    // Trailing backslashes are stripped, but at least one character stays: "C:\Q\" compares as
    // "C:\Q", and a lone "\" stays as it is.
    while (a.Length() > 1 && a[a.Length() - 1] == '\\')
        a.SetLength(a.Length() - 1);
    while (b.Length() > 1 && b[b.Length() - 1] == '\\')
        b.SetLength(b.Length() - 1);
    return a == b;
}

void DestinationLeft(QORHOST& host, QORSTATE& state, intptr_t page)
{
    STRING chosen = host.ControlText(page, DestinationField);
    // An empty or missing folder text leaves the state as it was.
    if (!chosen.NotNull() || chosen.Length() == 0)
        return;
    state.NewHome = chosen;
    // If the chosen folder already holds an installation, it is kept as it is: Migrate drops to 0
    // and no question is asked.
    if (host.Exists(QorPath(chosen, "qor.exe")) || host.Exists(QorPath(chosen, "phonebk"))) {
        state.Migrate = 0;   // the folder holds an installation of its own
        return;
    }
    // No question is asked when no old folder is recorded, when it is no longer a directory, or
    // when it is the chosen folder itself.
    if (state.OldHome.Length() == 0 || !host.IsDirectory(state.OldHome) || SameFolder(state.OldHome, chosen))
        return;
    // The folder goes in last, so a "%" in it is never read as a format.
    STRING question = host.Text(QOR_STRING_MIGRATE);
    question.Replace("%s", state.OldHome);
    state.Migrate = host.AskYesNo(host.Parent(page), host.Text(QOR_STRING_CAPTION), question) ? 1 : 0;
    LogLine("SETUP::NewSetupHookQOR carry over from %s to %s: %s\n", state.OldHome.Text(), chosen.Text(),
            state.Migrate ? "yes" : "no");
}

void FilesInstalled(QORHOST& host, QORSTATE& state)
{
    // Only a Yes answer in DestinationLeft leads to copying. ClearGlobalSCBs runs on every
    // files-installed event either way.
    if (state.Migrate == 1) {
        host.CopyTree(QorPath(state.OldHome, "OPTIONS"), QorPath(state.NewHome, "OPTIONS"));
        host.CopyTree(QorPath(state.OldHome, "SCRIPT"), QorPath(state.NewHome, "SCRIPT"));
        host.CopySingleFile(QorPath(state.OldHome, "PHONEBK"), QorPath(state.NewHome, "PHONEBK"));
    }
    host.ClearGlobalSCBs();
}

} // namespace

STRING QorPath(const STRING& left, const char* right)
{
    STRING path(left.Text());
    // Example: "C:\Q" and "C:\Q\" both give "C:\Q\OPTIONS", and an empty left gives "\OPTIONS".
    if (path.Length() == 0 || path[path.Length() - 1] != '\\')
        path += "\\";
    path += right;
    return path;
}

void QorHookEvent(QORHOST& host, QORSTATE& state, int event, intptr_t a2, intptr_t a4)
{
    if (event == NEWSETUPHOOK_START) {
        state.OldHome = host.HomePath();
        // A null HomePath becomes "", so the later Length and IsDirectory checks see empty text.
        if (!state.OldHome.NotNull())
            state.OldHome = "";
    } else if (event == NEWSETUPHOOK_AFTERPAGE && a2 == DestinationStep) {
        DestinationLeft(host, state, a4);
    } else if (event == NEWSETUPHOOK_COPYDONE) {
        FilesInstalled(host, state);
    }
}
