// app: the Win32 half of the application frame: APP::WinMain, the program
// path and directory, and the language library.
#include "app.h"

#include <windows.h>

#include <cinttypes>
#include <cstring>

#include "appstate.h"
#include "osys.h"
#include "osysfile.h"
#include "torvo.h"

namespace {

HINSTANCE programModule = nullptr;
HINSTANCE resourceModule = nullptr;

// Libraries are looked up only in the program's folder and the system folder,
// never in the current directory or along PATH, where a planted DLL would
// run inside the installer. Older systems without the search flags at least
// lose the current directory.
void RestrictLibrarySearch()
{
    typedef BOOL(WINAPI * SETDEFAULTDLLDIRECTORIES)(DWORD);
    FARPROC proc = GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories");
    if (proc != nullptr) {
        auto setDirectories = reinterpret_cast<SETDEFAULTDLLDIRECTORIES>(reinterpret_cast<void*>(proc));
        setDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    SetDllDirectoryA("");
}

// Parser steps that need the system: the modules, the program path and the
// program directory, which becomes the current directory.
int ParseCommandLine(HINSTANCE instance, STRING& programPath, char* commandLine, char** argv)
{
    programModule = instance;
    resourceModule = instance;
    programPath = OSYS::GetProgramPath();
    STRING dir = APP::ProgramDirectoryOf(programPath);
    SetCurrentDirectoryA(dir);
    return APP::ParseArguments(programPath, commandLine, argv);
}

[[noreturn]] void NoLanguageLibrary(const STRING& englishPath)
{
    STRING text;
    text.Format("DLL not found:\r%s", static_cast<const char*>(englishPath));
    // An unattended run (/SILENT, /PASSIVE) asks and tells nothing; the exit
    // code says it.
    if (!TestArg("SILENT") && !TestArg("PASSIVE"))
        MessageBoxA(nullptr, text, "Torvo Application", MB_OK | MB_ICONERROR);
    LogLine("APP::LoadLanguage %s\n", static_cast<const char*>(text));
    LogOption("/LOGITCLOSE");
    ExitProcess(APP::EXIT_NOLANGUAGE);
}

} // namespace

namespace APP {

void* ProgramModule() { return programModule; }

void* ResourceModule() { return resourceModule; }

void SetResourceModule(void* module) { resourceModule = static_cast<HINSTANCE>(module); }

void LoadLanguage(const char* programPath, const char* name, const char* version)
{
    SetAppTitle(ExtendedTitle(AppTitle(), name, version));
    STRING base = OSYS::JoinPath(ProgramDirectoryOf(programPath), name);
    for (;;) {
        int language = AppLanguage();
        const char* file = LanguageFileName(language);
        STRING path = base || file;
        HMODULE library = LoadLibraryA(path);
        if (library != nullptr) {
            resourceModule = library;
            LogLine("APP::LoadLanguage %s loaded, language %d\n", static_cast<const char*>(path), language);
            return;
        }
        LogLine("APP::LoadLanguage %s failed: %s\n", static_cast<const char*>(path),
                static_cast<const char*>(OSYS::GetErrorText(OSYS::LASTERROR)));
        if (std::strcmp(file, "english.dll") == 0)
            NoLanguageLibrary(path);
        SetAppLanguage(9);
    }
}

int WinMain(void* instance, void* /*previous*/, char* tail, int /*show*/, DRIVER driver)
{
    RestrictLibrarySearch();
    int result;
    {
        STRING commandLine(GetCommandLineA());
        if (!commandLine.NotNull())
            commandLine = "";
        OSYS::GetMilliseconds();
        char* argv[MAXARGS + 1];
        STRING programPath;
        int argc = ParseCommandLine(static_cast<HINSTANCE>(instance), programPath, commandLine.Buffer, argv);
        LogLine("APP::WinMain instance=%08" PRIxPTR " parm=%s\n", reinterpret_cast<uintptr_t>(instance),
                tail != nullptr ? tail : "");
        SetAppLanguage(ChooseLanguage(static_cast<int>(GetThreadLocale() & 0x3FF)));
        result = driver(argc, argv);
    }
    LogOption("/LOGITCLOSE");
    StringPoolShutdown();
    return result;
}

} // namespace APP

STRING LanguageString(int id)
{
    return OSYS::GetStringFromResource(id, APP::ResourceModule());
}
