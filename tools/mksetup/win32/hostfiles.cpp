// hostfiles: file calls on Windows. The tool keeps paths in UTF-8 and widens
// them at each call, so names beyond the ANSI code page work too.
#include "payload.h"

#include <windows.h>
#include <shellapi.h>

namespace {

std::wstring Wide(const std::string& text)
{
    // With length -1 the count includes the terminating NUL, which the resize below drops. A count
    // of 0 means the conversion failed and gives an empty string.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

std::string Utf8(const wchar_t* text)
{
    // The same two-pass conversion as Wide, in the other direction.
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], n, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(n - 1));
    return narrow;
}

} // namespace

bool FileMtime(const std::string& path, int64_t& mtime)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data))
        return false;
    ULARGE_INTEGER t;
    t.LowPart = data.ftLastWriteTime.dwLowDateTime;
    t.HighPart = data.ftLastWriteTime.dwHighDateTime;
    // FILETIME counts 100 ns intervals since 1601. Dividing by 10,000,000 gives seconds, and
    // 11644473600 is the number of seconds from 1601 to 1970.
    mtime = static_cast<int64_t>(t.QuadPart / 10000000ULL) - 11644473600LL;
    return true;
}

std::FILE* OpenFile(const std::string& path, const char* mode)
{
    return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

std::vector<std::string> Arguments(int argc, char** argv)
{
    int count = 0;
    // The wide command line is parsed again because narrow argv is in the ANSI code page, which
    // cannot carry every name. argv is used only when that parse fails.
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!words)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i)
        result.push_back(Utf8(words[i]));
    LocalFree(words);
    return result;
}

std::string ProgramFolder(const char*)
{
    wchar_t path[32768];
    // A result of 32768 means the path was cut off; that gives an empty name and so the folder
    // ".".
    DWORD n = GetModuleFileNameW(nullptr, path, 32768);
    std::string self = n > 0 && n < 32768 ? Utf8(path) : std::string();
    size_t cut = self.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : self.substr(0, cut);
}
