// shortcuts: writes the planned files through the shell's COM objects: shell
// links through IShellLinkA, Internet shortcuts through IUniformResourceLocatorA,
// both saved with IPersistFile.
#include "shortcuts.h"

#include <windows.h>
#include <intshcut.h>
#include <objbase.h>
#include <shlobj.h>

#include <vector>

#include "torvo.h"

namespace {

// The shell link checks belong to the installer's unit.
int VerifyInstall(HRESULT hres, int line, const char* information)
{
    return AssertHandler(SUCCEEDED(hres), "SUCCEEDED(hres)", "install.cpp", line, information, 0);
}

// IPersistFile takes UTF-16; the names are ANSI text.
std::vector<wchar_t> WideName(const char* text)
{
    // The length from a -1 input counts the terminating null, so "ab" gives 3; a failed conversion
    // returns 0 and leaves a one-element vector holding only the null, so data() always points at
    // a terminated string.
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::vector<wchar_t> wide(length > 0 ? length : 1, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    return wide;
}

void LogSave(const char* kind, const SHORTCUTFILE& file, HRESULT hres)
{
    LogLine("ShortcutPage %s %s -> %s: %08lx\n", kind, static_cast<const char*>(file.File),
            static_cast<const char*>(file.Target), static_cast<unsigned long>(hres));
}

bool MakeShellLink(const SHORTCUTFILE& file)
{
    IShellLinkA* link = nullptr;
    HRESULT hres = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                    reinterpret_cast<void**>(&link));
    // Both a failed HRESULT and a null pointer count as failure; returning false keeps the file
    // out of the list of made shortcuts that the uninstall entry records.
    if (!SUCCEEDED(hres) || !link) {
        VerifyInstall(hres, __LINE__, file.File);
        return false;
    }
    link->SetDescription(file.Name);
    link->SetPath(file.Target);
    // A null Arguments is passed as an empty string rather than handed to SetArguments.
    link->SetArguments(file.Arguments.NotNull() ? static_cast<const char*>(file.Arguments) : "");
    link->SetWorkingDirectory(file.WorkingDir);
    if (file.IconPath.NotNull())
        link->SetIconLocation(file.IconPath, file.IconIndex);

    IPersistFile* persist = nullptr;
    hres = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
    if (!SUCCEEDED(hres) || !persist) {
        VerifyInstall(hres, __LINE__, "Programgroup entry or desktop icon");
        // The link object is released on this path too, since no later step runs to release it.
        link->Release();
        return false;
    }
    // Save's result only goes to the log: true comes back once the link object and its
    // IPersistFile exist, whatever Save reports.
    hres = persist->Save(WideName(file.File).data(), TRUE);
    LogSave("link", file, hres);
    persist->Release();
    link->Release();
    return true;
}

// Failures to make the object are not reported: a machine without the
// Internet shortcut handler simply gets no web shortcuts.
bool MakeInternetShortcut(const SHORTCUTFILE& file)
{
    IUniformResourceLocatorA* url = nullptr;
    HRESULT hres = CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IUniformResourceLocatorA, reinterpret_cast<void**>(&url));
    if (!SUCCEEDED(hres) || !url) {
        LogLine("ShortcutPage no Internet shortcut object: %08lx\n", static_cast<unsigned long>(hres));
        return false;
    }
    // The guess flag lets the shell add a protocol to a target that has none.
    url->SetURL(file.Target, IURL_SETURL_FL_GUESS_PROTOCOL);
    IPersistFile* persist = nullptr;
    hres = url->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
    if (!SUCCEEDED(hres) || !persist) {
        url->Release();
        return false;
    }
    // The wide name is kept in a variable because both Save and SaveCompleted take the same
    // buffer.
    std::vector<wchar_t> name = WideName(file.File);
    hres = persist->Save(name.data(), TRUE);
    LogSave("Internet shortcut", file, hres);
    persist->SaveCompleted(name.data());
    persist->Release();
    url->Release();
    return true;
}

} // namespace

bool MakeShortcutFile(const SHORTCUTFILE& file)
{
    // Web selects the Internet shortcut path, whose object failures are only logged; shell link
    // failures also go through VerifyInstall.
    return file.Web ? MakeInternetShortcut(file) : MakeShellLink(file);
}
