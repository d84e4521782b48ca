// setupkeys: see setupkeys.h.
#include "setupkeys.h"

#include "strings.h"

namespace {

// Each row gives the key, the value the installer takes when setup.cfg lacks it, and its meaning.
// A null default and "" both mean empty, so a tool that checks values should treat them alike.
// SetupConfigKeys reports the rows in this order.
const SETUPKEY configKeys[] = {
    {"AppName", nullptr, "product name; replaces Torvo in the wizard title and $PROGRAM in texts"},
    {"AppVersion", nullptr, "version text, compared with an installed version"},
    {"IniKey", nullptr, "name of the uninstall entry; the argument of the uninstall command"},
    {"InstallPath", nullptr, "default destination: \\Vendor\\Tool below Program Files, or *C:\\Full\\Path"},
    {"StartmenuName", nullptr, "program group folder; the name shown in the list of installed programs"},
    {"StartmenuOpts", nullptr, "shortcuts: name;target;arguments;icon|... (target *x: desktop candidate, #x: desktop only)"},
    {"StartmenuUninstall", "0", "non-zero adds an uninstall shortcut to the program group"},
    {"DesktopIcon", "1", "0 no desktop icon choice, 1 offered, 2 offered and preselected"},
    {"CopyToDest", nullptr, "files of the setup folder copied into the destination (setup.exe and its libraries)"},
    {"UninstallIcon", nullptr, "icon file relative to the destination, shown beside the installed product"},
    {"UninstallEmail", nullptr, "feedback mail of the uninstaller: address;SMTP host (only used with a ;)"},
    {"AskOverwrite", "", "archive members whose replacement is asked: name;question|..."},
    {"ProtectedFiles", "", "archive members never replaced once present: name|..."},
    {"DeleteAfterExtract", nullptr, "files deleted from the destination after the wizard: name|..."},
    {"WelcomeMsg", nullptr, "its first line becomes the welcome page's subtitle"},
    {"WelcomeWarning", nullptr, "message shown once when the welcome page opens"},
    {"IdIcon", nullptr, "icon number in setup.exe for the wizard header"},
    {"Advertise", "", "advertisement file; empty: no advertisement page"},
    {"FinishMsg", nullptr, "text of the finish page"},
    {"NoCopyComplete", "0", "non-zero: the copy page goes on by itself"},
    {"NoFinalPopup", "0", "non-zero: no closing message"},
};

// These keys are read from the file named by Advertise. Only Product has an explicit default; the
// others are empty when missing.
const SETUPKEY advertiseKeys[] = {
    {"Product", "", "name of the advertised product; replaces $PROG"},
    {"Url", nullptr, "web address opened by the page's button, also its text"},
    {"Teaser1", nullptr, "first headline"},
    {"Teaser2", nullptr, "second headline"},
    {"Description", nullptr, "descriptive text"},
};

} // namespace

// The trailing null is the terminator that callers loop to. A suffix is appended to a
// configuration key, as in "FinishMsg.fre", to give that language's variant.
const char* const LanguageKeySuffixes[] = {".eng", ".ger", ".fre", ".hun", nullptr};

// The count comes from the array's size, so adding or removing a row in configKeys needs no other
// change. count must not be null.
const SETUPKEY* SetupConfigKeys(size_t* count)
{
    *count = sizeof configKeys / sizeof configKeys[0];
    return configKeys;
}

const SETUPKEY* AdvertiseKeys(size_t* count)
{
    *count = sizeof advertiseKeys / sizeof advertiseKeys[0];
    return advertiseKeys;
}

// A linear scan that returns the first match, so with duplicate names the earlier row wins. A null
// result means the installer does not know the key.
const SETUPKEY* FindSetupKey(const SETUPKEY* table, size_t count, const char* name)
{
    for (size_t i = 0; i < count; ++i)
        if (stricmp(table[i].Name, name, true) == 0)
            return &table[i];
    return nullptr;
}
