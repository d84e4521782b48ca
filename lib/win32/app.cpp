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

// Libraries named without a folder (the delay-loaded window, shell and COM
// libraries, and whatever those load on demand) come from the system folder
// only. Not from the program's folder: setup.exe is run from Downloads, where
// a web page can drop a DLL of such a name beside it. Not from the current
// directory or PATH either. The program's own libraries (language, hook) are
// loaded by their full path. Older systems without the search flags at least
// lose the current directory.
void RestrictLibrarySearch()
{
    typedef BOOL(WINAPI * SETDEFAULTDLLDIRECTORIES)(DWORD);
    FARPROC proc = GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories");
    if (proc != nullptr) {
        auto setDirectories = reinterpret_cast<SETDEFAULTDLLDIRECTORIES>(reinterpret_cast<void*>(proc));
        setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    SetDllDirectoryA("");
}

// A library of the program by its full path; what it imports itself comes
// from its own folder or the system folder.
HMODULE LoadOwnLibrary(const char* path)
{
    HMODULE library = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)   // no search flags on this system
        library = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return library;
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
        HMODULE library = LoadOwnLibrary(path);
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

STRING LanguageSecret(int id)
{
    return OSYS::GetSecretFromResource(id, APP::ResourceModule());
}
