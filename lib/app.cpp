// app: the platform-free half of the application frame (see app.h).
#include "app.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "dynarray.h"
#include "osysfile.h"
#include "torvo.h"

// Name of the file that ProgramDirectoryOf looks for one level above the program's folder; when it
// is there, the folder is taken as a build folder inside a source tree.
const char* const APP::SourceTreeMarker = "main.cpp";

namespace {

// The argument table. Filled at start-up before other threads exist, read-only
// afterwards; entries from Count on are null.
STRING Arguments[APP::MAXARGS];
// Number of filled entries: AddArgument raises it, ClearArguments sets it to 0, and every lookup
// scans only entries 0 to Count - 1.
int Count = 0;

// Compares at most n characters, ignoring case, and stops with true where both texts end together:
// ("ab", "AB", 5) is true at i == 2. If only one text ends, its NUL differs from the other's
// character and the result is false.
bool SameIgnoringCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
        if (a[i] == '\0')
            return true;
    }
    return true;
}

bool EndsWithIgnoringCase(const STRING& text, const char* ending)
{
    int n = static_cast<int>(std::strlen(ending));
    // The length test keeps the offset from going negative; "x\\Debug" with "\\DEBUG" compares the
    // last 6 characters.
    return text.Length() >= n && SameIgnoringCase(text + (text.Length() - n), ending, n);
}

// An argument of the form "/NAME..." or "-NAME..." (prefix, any case); on a
// match, rest points just after NAME.
bool MatchesSwitch(const STRING& arg, const char* name, const char** rest)
{
    if (arg.Length() < 1 || (arg[0] != '/' && arg[0] != '-'))
        return false;
    size_t n = std::strlen(name);
    // Needs at least the switch sign plus the whole name, so the comparison cannot stop early at a
    // short argument. Only a prefix is matched: "/ORDERFORM" with name "ORDER" leaves rest at
    // "FORM".
    if (static_cast<size_t>(arg.Length()) < n + 1 || !SameIgnoringCase(arg + 1, name, n))
        return false;
    *rest = arg + 1 + n;
    return true;
}

// A development build runs from a folder below its sources; these endings are
// cut off so that it finds the sources' language libraries and configuration.
STRING WithoutBuildFolder(const STRING& dir)
{
    static const char* const endings[] = {"\\Debug", "\\Debug2", "\\Release", "\\Release2"};
    for (const char* ending : endings)
        if (EndsWithIgnoringCase(dir, ending))
            return dir.Left(dir.Length() - static_cast<int>(std::strlen(ending)));
    return dir;
}

} // namespace

bool TestArg(const char* name)
{
    bool found = false;
    for (int i = 0; i < Count && !found; i++) {
        const char* rest;
        // rest must be empty, so "/LANG:7" does not count for TestArg("LANG").
        found = MatchesSwitch(Arguments[i], name, &rest) && *rest == '\0';
    }
    LogLine("TestArg(\"%s\") returned %d\n", name, found);
    return found;
}

bool TestArgValue(const char* name, int n)
{
    int matches = 0;
    // The scan stops once the count passes n; n == 1 needs two matching arguments.
    for (int i = 0; i < Count && matches <= n; i++) {
        const char* rest;
        if (MatchesSwitch(Arguments[i], name, &rest))
            matches++;
    }
    bool found = matches > n;
    LogLine("TestArgValue(\"%s\", %d) returned %d\n", name, n, found);
    return found;
}

STRING GetArgValue(const char* name, int n)
{
    STRING value;
    int matches = 0;
    for (int i = 0; i < Count; i++) {
        const char* rest;
        // The post-increment skips the first n matches: with n == 0 the first match sees 0 < 0,
        // which is false, and is taken.
        if (!MatchesSwitch(Arguments[i], name, &rest) || matches++ < n)
            continue;
        // "/LANG:7" and "/LANG7" both give "7". For a "-" switch the text after the name is
        // ignored and the next argument is taken whatever it is; a "-" switch in last place leaves
        // the value null.
        if (Arguments[i][0] == '/')
            value = STRING(*rest == ':' ? rest + 1 : rest);
        else if (i + 1 < Count)
            value = Arguments[i + 1];
        // Only the n-th match is tried, even when it yields no value.
        break;
    }
    LogLine("GetArgValue(\"%s\", %d) returned %s\n", name, n, value.NotNull() ? static_cast<const char*>(value) : "<NULL>");
    return value;
}

namespace APP {

int SplitWords(char* line, char** words, int maxWords, const char** rest)
{
    char* p = line;
    // Cutting the leading and trailing blanks first means the last word carries no blanks and an
    // all-blank line gives 0 words.
    while (*p == ' ')
        p++;
    size_t length = std::strlen(p);
    while (length > 0 && p[length - 1] == ' ')
        p[--length] = '\0';

    int count = 0;
    while (*p != '\0' && count < maxWords) {
        char* end;
        if (*p == '"') {
            p++;
            end = std::strchr(p, '"');
        } else {
            end = std::strchr(p, ' ');
        }
        // No closing quote or no later blank: this is the last word, which is stored after the
        // loop. For an unclosed quote the word starts after the quote.
        if (end == nullptr)
            break;
        words[count++] = p;
        *end++ = '\0';
        // Each blank in a run becomes a NUL, so p lands on the next word: `a "b c" d` gives a, b c
        // and d.
        while (*end == ' ')
            *end++ = '\0';
        p = end;
    }
    // When words is full, p still points at the first unsplit word, which becomes rest.
    if (*p != '\0' && count < maxWords) {
        words[count++] = p;
        p += std::strlen(p);
    }
    if (rest != nullptr)
        *rest = *p != '\0' ? p : nullptr;
    return count;
}

STRING ProgramDirectoryOf(const char* programPath)
{
    STRING dir = FILENAME(programPath).DirectoryPart();
    // A program in a drive root (D:\setup.exe): "D:" alone would name that
    // drive's current folder, not its root.
    if (dir.Length() == 2 && dir[1] == ':' && (programPath[2] == '\\' || programPath[2] == '/'))
        return dir || "\\";
    // C:\\src\\Debug\\setup.exe looks for C:\\src\\main.cpp and, when that file exists, gives
    // C:\\src.
    STRING marker = OSYS::JoinPath(FILENAME(dir).DirectoryPart(), SourceTreeMarker);
    if (OSYS::FileExists(marker))
        return WithoutBuildFolder(dir);
    return dir;
}

void ClearArguments()
{
    // Used entries are set back to null, so a refill starts from a table where entries from Count
    // on are null.
    for (int i = 0; i < Count; i++)
        Arguments[i] = STRING();
    Count = 0;
}

bool AddArgument(const char* word)
{
    if (Count >= MAXARGS) {
        LogLine("APP::AddArgument table full, dropped %s\n", word);
        return false;
    }
    // A null word is stored as an empty entry, so it still takes a place in the table.
    Arguments[Count++] = STRING(word != nullptr ? word : "");
    return true;
}

int ArgumentCount() { return Count; }

// Negative or too-large indexes give a null STRING.
STRING Argument(int i) { return i >= 0 && i < Count ? Arguments[i] : STRING(); }

void LoadArgumentFile(const char* fileName)
{
    LogLine("Trying %s\n", fileName);
    if (!OSYS::FileExists(fileName))
        return;
    LogLine("Loading %s\n", fileName);
    DYNARRAY lines;
    // false: backslashes in the lines stay as written.
    lines.Read(fileName, false);
    for (int i = 0; i < lines.Count(); i++) {
        STRING line = lines.Item(i);
        if (line.Length() == 0)
            continue;
        line.Trim('B', " \t");
        LogOption(line);
        // Once the table is full, further lines are dropped and logged by AddArgument.
        AddArgument(line);
    }
}

int ParseArguments(const char* programPath, char* commandLine, char** argv)
{
    const char* dropped = nullptr;
    int argc = SplitWords(commandLine, argv, MAXARGS, &dropped);
    for (int i = 1; i < argc; i++)
        LogOption(argv[i]);
    // An empty command line still yields argv[0].
    if (argc == 0)
        argc = 1;
    // The split's first word is the program name as it was typed; it is replaced by the full path.
    argv[0] = const_cast<char*>(programPath);
    // argc can reach MAXARGS, so argv needs MAXARGS + 1 slots.
    argv[argc] = nullptr;
    if (dropped != nullptr)
        LogLine("APP::ParseArguments more than %d words, ignored: %s\n", MAXARGS, dropped);

    // The command-line words go in before the file lines, so GetArgValue's n-th match counts the
    // command line first.
    ClearArguments();
    for (int i = 0; i < argc; i++)
        AddArgument(argv[i]);

    LoadArgumentFile("commandline.ini");
    STRING path(programPath);
    if (EndsWithIgnoringCase(path, ".exe"))
        LoadArgumentFile(path.Left(path.Length() - 4) || "_commandline.ini");

    for (int i = 0; i < Count; i++)
        LogLine("Program Argument %d= %s\n", i, static_cast<const char*>(Arguments[i]));
    return argc;
}

int ChooseLanguage(int localeLanguage)
{
    STRING text = GetArgValue("LANG", 0);
    if (!text.NotNull())
        text.Format("%d", localeLanguage);
    if (text == "GER")
        text = "7";
    else if (text == "ENGL")
        text = "9";
    else if (text == "FRENCH")
        text = "12";
    else if (text == "HUNGARIAN")
        text = "14";
    // "9" gives 9, "7x" gives 7, and an unknown name such as "SPANISH" gives 0.
    return std::atoi(text);
}

const char* LanguageFileName(int language)
{
    switch (language) {
    case 7:
        return "german.dll";
    case 12:
        return "french.dll";
    case 14:
        return "hungarian.dll";
    default:
        return "english.dll";
    }
}

STRING ExtendedTitle(const char* currentTitle, const char* name, const char* version)
{
    STRING program(name);
    if (program.Length() > 0)
        program[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(program[0])));
    // ("Setup", "demo", "1.0") gives "Setup (Demo 1.0)".
    return STRING(currentTitle) || " (" || program || " " || version || ")";
}

} // namespace APP
