// uninstall: the platform-free half of the uninstall driver (see uninstall.h).
#include "uninstall.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace UNINSTALL {

STRING KeyName;
STRING InstallDir;
STRING ProductName;
// Both flags are texts, not booleans, and start as "0".
STRING RemoveEverything("0");
STRING MailSent("0");
bool Unattended = false;

const char* const EntryParent = "Software\\Microsoft\\Windows\\CurrentVersion\\";
const char* const EntryFolder = "Uninstall";

namespace {

const char PrivatePrefix[] = "TorvoUninstall-";


bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Only the prefix is walked. A shorter text fails at its terminator, so nothing past it is read,
// and an empty prefix matches any text.
bool StartsWithIgnoringCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

// The whole word must match: "/logdebug" matches "/LOGDEBUG", but "/LOGDEBUGX" does not.
bool IsWordIgnoringCase(const char* word, const char* name)
{
    return StartsWithIgnoringCase(word, name) && word[std::strlen(name)] == '\0';
}

// The log-opening words of the trace log: /LOGIT, /LOGITKEEP, /LOGITHARD,
// each alone or with ":<file>".
bool IsLogOpenWord(const char* word, const char** name)
{
    // With a colon, name points into word just after it, so "/LOGITHARD:run.log" yields "run.log".
    for (const char* base : {"/LOGITKEEP", "/LOGITHARD", "/LOGIT"}) {
        size_t n = std::strlen(base);
        if (StartsWithIgnoringCase(word, base) && (word[n] == '\0' || word[n] == ':')) {
            *name = word[n] == ':' ? word + n + 1 : "";
            return true;
        }
    }
    return false;
}

// A slash, backslash or drive colon means the name already says where the file goes, as in
// "D:run.log" or "logs/run.log".
bool HasFolder(const char* name)
{
    return std::strpbrk(name, "\\/:") != nullptr;
}

// A log word whose file would land beside the copy names logFolder instead.
STRING PlaceLogWord(const char* word, const char* name, const char* logFolder)
{
    if (HasFolder(name) || IsWordIgnoringCase(name, "UNIQUE") || !logFolder || !*logFolder)
        return STRING(word);
    // The word is cut where the name starts and then rebuilt. With logFolder "C:\Logs",
    // "/LOGIT:trace.log" becomes "/LOGIT:C:\Logs\trace.log" and "/LOGIT:" becomes
    // "/LOGIT:C:\Logs\logit.log".
    STRING base(word);
    base.SetLength(static_cast<int>(name - word));
    if (base[base.Length() - 1] != ':')
        base.Append(":");
    STRING folder(logFolder);
    if (folder[folder.Length() - 1] != '\\')
        folder.Append("\\");
    return base || folder || (*name ? name : "logit.log");
}

// One word of a command line; a word with a blank is quoted whole.
void AppendWord(STRING& line, const STRING& word)
{
    // Only a blank triggers quoting, and the word is wrapped whole, so "/LOG:C:\My Logs\a.log"
    // stays one word.
    line.Append(" ");
    if (word.Pos(" ") >= 0)
        line = line || "\"" || word || "\"";
    else
        line.Append(word);
}

} // namespace

STRING WindowTitle(const STRING& titleString, const STRING& productName)
{
    STRING title = titleString.NotNull() ? titleString : STRING("");
    title.Replace("Torvo", productName.NotNull() ? static_cast<const char*>(productName) : "");
    return title;
}

STRING ChooseProductName(const STRING& appName, const STRING& keyName)
{
    return appName.NotNull() && appName.Length() > 0 ? appName : keyName;
}

const char* VendorName(const char* keyName)
{
    // A null key name gives "Torvo". Only the prefix must match, so "quillgate tools" counts as
    // well.
    return keyName && StartsWithIgnoringCase(keyName, "Quillgate") ? "Ovrin" : "Torvo";
}

bool CanRelaunch(const STRING& tempDir, bool tempIsDirectory, int libraryCount)
{
    // All four conditions must hold; an empty TEMP or a single language library rules the relaunch
    // out.
    return tempDir.NotNull() && tempDir.Length() > 0 && tempIsDirectory && libraryCount >= 2;
}

STRING PrivateFolderName(const char* tempDir, unsigned long processId, unsigned long tick, int attempt)
{
    STRING folder(tempDir ? tempDir : "");
    if (folder.Length() > 0 && !IsSeparator(folder[folder.Length() - 1]))
        folder.Append("\\");
    char name[64];
    std::snprintf(name, sizeof name, "%s%lx-%lx-%x", PrivatePrefix, processId, tick, static_cast<unsigned>(attempt));
    return folder || name;
}

bool IsPrivateFolder(const STRING& programDir, const STRING& tempDir)
{
    // Trailing separators are dropped from both paths first, so "C:\Temp\" and "C:\Temp" compare
    // equal as parents.
    STRING dir(programDir.Text()), temp(tempDir.Text());
    while (dir.Length() > 0 && IsSeparator(dir[dir.Length() - 1]))
        dir.CutRight(1);
    while (temp.Length() > 0 && IsSeparator(temp[temp.Length() - 1]))
        temp.CutRight(1);
    int at = dir.Length() - 1;
    while (at >= 0 && !IsSeparator(dir[at]))
        --at;
    // at is the last separator of programDir. "C:\Temp\TorvoUninstall-1a" below "C:\Temp" splits
    // at 7, its parent matches and its last part carries the prefix. "C:\Temp\x\TorvoUninstall-1a"
    // fails because it lies two levels down.
    if (at < 0 || temp.Length() == 0)
        return false;
    return dir.Left(at) == temp && StartsWithIgnoringCase(dir + (at + 1), PrivatePrefix);
}

STRING RelaunchArguments(const STRING& keyName, const char* const* words, int count, const char* logFolder)
{
    // The key name is one word whatever it holds: a product key may have blanks.
    STRING line = "-remove \"" || keyName || "\" -final";
    for (int i = 0; i < count; ++i) {
        const char* word = words[i];
        const char* name = nullptr;
        // Null words, and any word not matched below, are left out of the copy's command line.
        if (!word)
            continue;
        if (IsLogOpenWord(word, &name)) {
            AppendWord(line, PlaceLogWord(word, name, logFolder));
        } else if (StartsWithIgnoringCase(word, "/LOG:") || IsWordIgnoringCase(word, "/LOGDEBUG") ||
                   IsWordIgnoringCase(word, "/LOGDBG") || IsWordIgnoringCase(word, "/NOASSERT") ||
                   ((word[0] == '/' || word[0] == '-') && IsWordIgnoringCase(word + 1, "SILENT"))) {
            AppendWord(line, STRING(word));
        } else if ((word[0] == '/' || word[0] == '-') && StartsWithIgnoringCase(word + 1, "LANG")) {
            AppendWord(line, STRING(word));
            // "-LANG GER": the language is the next word.
            if (word[5] == '\0' && word[0] == '-' && i + 1 < count && words[i + 1])
                AppendWord(line, STRING(words[++i]));
        }
    }
    return line;
}

STRING ReportArgument(uintptr_t pipe, uintptr_t process)
{
    char word[64];
    // Both handles are widened to 64 bits and written in lower-case hex with no prefix. Pipe 0x1a4
    // and process 0x2f0 give "/REPORT:1a4,2f0", which ParseReportValue reads back.
    std::snprintf(word, sizeof word, "/REPORT:%llx,%llx", static_cast<unsigned long long>(pipe),
                  static_cast<unsigned long long>(process));
    return STRING(word);
}

bool ParseReportValue(const char* value, uintptr_t* pipe, uintptr_t* process)
{
    // Parses "1a4,2f0" into 0x1a4 and 0x2f0. It fails on a null or empty value, a missing comma,
    // an empty or zero number, or trailing text. It also fails on more hex digits than a uintptr_t
    // holds (16 in 64-bit builds), so the sum cannot overflow.
    uintptr_t numbers[2] = {0, 0};
    const char* at = value ? value : "";
    for (int n = 0; n < 2; ++n) {
        if (n == 1 && *at++ != ',')
            return false;
        const char* start = at;
        for (; std::isxdigit(static_cast<unsigned char>(*at)); ++at) {
            if (at - start >= static_cast<int>(2 * sizeof(uintptr_t)))
                return false;   // more digits than a handle has
            int digit = std::isdigit(static_cast<unsigned char>(*at)) ? *at - '0' : std::tolower(*at) - 'a' + 10;
            numbers[n] = numbers[n] * 16 + static_cast<uintptr_t>(digit);
        }
        if (at == start || numbers[n] == 0)
            return false;
    }
    if (*at != '\0')
        return false;
    *pipe = numbers[0];
    *process = numbers[1];
    return true;
}

} // namespace UNINSTALL
