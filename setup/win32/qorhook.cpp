// qorhook: SETUP::NewSetupHookQOR, the QOR product hook on the registry, the
// file system and a message box (decisions in ../qorhook.cpp).
#include "qorhook.h"

#include <windows.h>

#include <cinttypes>

#include "app.h"
#include "installpages.h"
#include "main.h"
#include "messagebox.h"
#include "osys.h"
#include "osysfile.h"
#include "registry.h"
#include "torvo.h"
#include "wincontrols.h"

namespace {

// Gives QorHookEvent its Win32 side. Each hook call makes a fresh instance that holds no state;
// what lasts between calls is in State.
class QORWIN32 : public QORHOST {
public:
    STRING HomePath() override
    {
        REGISTRY key("QOR4", "Software\\Torvo\\", REGISTRY::CURRENTUSER);
        unsigned long size = 0;
        // The first Read, with no buffer, only tests whether HomePath exists. A missing value
        // gives "" instead of whatever the plain Read would return.
        return key.Read("HomePath", nullptr, &size) ? key.Read("HomePath") : STRING("");
    }
    STRING ControlText(intptr_t window, int id) override
    {
        return CONTROL(reinterpret_cast<HWND>(window), id).GetText();
    }
    intptr_t Parent(intptr_t window) override
    {
        return reinterpret_cast<intptr_t>(GetParent(reinterpret_cast<HWND>(window)));
    }
    bool Exists(const STRING& path) override { return FILENAME(path).Exists(); }
    bool IsDirectory(const STRING& path) override { return FILENAME(path).IsDirectory(); }
    STRING Text(int id) override { return LanguageString(id); }
    bool AskYesNo(intptr_t owner, const STRING& caption, const STRING& text) override
    {
        return OSYS::MessageYesNo(reinterpret_cast<void*>(owner), caption, text);
    }
    void CopyTree(const STRING& from, const STRING& to) override
    {
        // The result is only logged; the hook goes on whether or not every file was copied.
        bool ok = OSYS::CopyTree(from, to, "*.*", true, false);
        LogLine("SETUP::NewSetupHookQOR copy %s to %s: %s\n", static_cast<const char*>(from),
                static_cast<const char*>(to), ok ? "done" : "not all");
    }
    void CopySingleFile(const STRING& from, const STRING& to) override
    {
        // FALSE lets the copy overwrite an existing target.
        BOOL ok = CopyFileA(from, to, FALSE);
        LogLine("SETUP::NewSetupHookQOR copy %s to %s: %s\n", static_cast<const char*>(from),
                static_cast<const char*>(to), ok ? "done" : "failed");
    }
    void ClearGlobalSCBs() override
    {
        HKEY key = nullptr;
        // RegCreateKeyEx also creates any missing part of the key path under HKEY_CURRENT_USER.
        // The logged rc comes from the create when it failed, otherwise from the write.
        LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Enterprise Alternatives\\REXX\\ExecOptions", 0,
                                  nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
        if (rc == ERROR_SUCCESS) {
            DWORD zero = 0;
            rc = RegSetValueExA(key, "GlobalSCBs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
            RegCloseKey(key);
        }
        LogLine("SETUP::NewSetupHookQOR GlobalSCBs 0: %ld\n", static_cast<long>(rc));
    }
};

// The hook's state lives until the process ends; events come on the
// user-interface thread (0, 5) and on the copy worker (7), one at a time.
QORSTATE State;

} // namespace

namespace SETUP {

// Only event, a2 and a4 reach the decisions; a6 is only logged. The hook returns 1 for every
// event.
int SETUPHOOK_CALL NewSetupHookQOR(int event, intptr_t a2, intptr_t /*a3*/, intptr_t a4, intptr_t /*a5*/, intptr_t a6)
{
    LogLine("SETUP::NewSetupHookQOR %d %d %08" PRIxPTR "\n", event, static_cast<int>(a2), static_cast<uintptr_t>(a6));
    QORWIN32 host;
    QorHookEvent(host, State, event, a2, a4);
    return 1;
}

} // namespace SETUP
