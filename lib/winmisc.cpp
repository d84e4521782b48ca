// winmisc: the portable text work of the file dialogs (see winmisc.h).
#include "winmisc.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "osysfile.h"

namespace {

// Language number that selects the German default filter text in FileFilterList; any other number
// gets the English one.
const int GERMAN = 7;

// A difference at any position fails, including text ending early, because its terminator differs
// from the nonzero prefix character. So text is never read past its end. Both sides go through
// unsigned char because tolower on a negative char is undefined.
bool StartsWithIgnoringCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (tolower(static_cast<unsigned char>(*text)) != tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

// A line of the filter text without the CR that a text edited on Windows may carry.
STRING FilterLine(const STRING& text, int n)
{
    STRING line = text.Line(n);
    // Line returns a null string past the last line. FileFilterList stops on that, so only a real
    // line is trimmed.
    if (line.NotNull())
        line.Trim('R', "\r");
    return line;
}

char* HeapCopy(const char* text, int length)
{
    // One byte more than length for the terminator. A failed malloc yields null, which
    // FileListFromSelection checks for.
    char* copy = static_cast<char*>(malloc((size_t)length + 1));
    if (copy != nullptr) {
        memcpy(copy, text, (size_t)length);
        copy[length] = '\0';
    }
    return copy;
}

// Length of the zero-terminated text at pos, or -1 when no terminator comes
// before end (a buffer the dialog did not finish).
int BoundedLength(const char* buffer, int pos, int end)
{
    // The search is bounded by end, so an unterminated buffer is never read past size.
    const void* zero = memchr(buffer + pos, 0, (size_t)(end - pos));
    return zero == nullptr ? -1 : (int)(static_cast<const char*>(zero) - (buffer + pos));
}

// One path of a selection as a heap string, without a final ".".
char* SelectionPath(const char* directory, int directoryLength, const char* name)
{
    // Make copies exactly directoryLength bytes, so the directory needs no terminator of its own.
    STRING path;
    path.Make(directoryLength, directory);
    if (name != nullptr)
        path = OSYS::JoinPath(path, name);
    STRING clean = WithoutFinalDot(path);
    return HeapCopy(clean, clean.Length());
}

} // namespace

STRING FileFilterList(const char* filterText, int language)
{
    STRING text = filterText != nullptr ? filterText
                  : language == GERMAN  ? "\nAlle Dateien|*.*"
                                        : "\nAll Files|*.*";
    STRING list("");
    for (int n = 0;; ++n) {
        STRING line = FilterLine(text, n);
        if (!line.NotNull())
            break;
        if (n == 0 && line.Length() > 0 && line[0] == '.')
            continue;   // the default extension line of the callers, not a filter
        STRING description = line.Token(0, "|");
        STRING pattern = line.Token(1, "|");
        if (description.Length() == 0 || pattern.Length() == 0)
            continue;
        list += description;
        list += " (";
        list += pattern;
        list += ")";
        // Appending '\0' puts a zero byte inside the STRING. "Text|*.txt" adds "Text
        // (*.txt)\0*.txt\0", 19 bytes.
        list += '\0';
        list += pattern;
        list += '\0';
    }
    list += '\0';
    return list;
}

bool SplitDialogPath(const char* initialPath, bool pathIsDirectory, int mode, STRING& directory,
                     STRING& name)
{
    const char* path = initialPath != nullptr ? initialPath : "";
    const char* slash = strrchr(path, '\\');
    // In folder mode an existing directory still splits: "C:\a\b" opens "C:\a" with the name "b".
    if (pathIsDirectory && mode != FILEDIALOG_FOLDER) {
        directory = path;
        name = "";
    } else if (slash != nullptr) {
        directory.Make((int)(slash - path), path);
        name = slash + 1;
    } else {
        directory = ".";
        name = path;
    }
    // Strict less-than leaves room for the terminator: 127 characters fit a 128-byte buffer, 128
    // are refused.
    if (directory.Length() < FILEDIALOG_DIRBUFFER && name.Length() < FILEDIALOG_NAMEBUFFER)
        return true;
    directory = "";
    name = "";
    return false;
}

STRING WithoutFinalDot(const char* path)
{
    STRING result(path);
    // Only one dot goes: "name.." becomes "name.".
    if (result.Length() > 0 && result[result.Length() - 1] == '.')
        result.SetLength(result.Length() - 1);
    return result;
}

bool IsSafeWebAddress(const char* text)
{
    if (text == nullptr)
        return false;
    const char* host = nullptr;
    for (const char* scheme : {"http://", "https://"})
        if (StartsWithIgnoringCase(text, scheme))
            host = text + strlen(scheme);
    if (host == nullptr || *host == '\0' || strchr("/\\?#@:", *host) != nullptr)
        return false;
    // The whole text is scanned, scheme included. Bytes from 0x80 up pass, since p is unsigned.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p <= ' ' || *p == 0x7F || *p == '\\')
            return false;
    return true;
}

STRING WithoutTrailingBackslash(const char* path)
{
    STRING result(path);
    // Only one backslash is removed, so "C:\\" becomes "C:\".
    if (result.Length() > 0 && result[result.Length() - 1] == '\\')
        result.SetLength(result.Length() - 1);
    return result;
}

char** FileListFromSelection(const char* buffer, int size, int* count)
{
    if (count != nullptr)
        *count = 0;
    if (buffer == nullptr || size <= 0)
        return nullptr;
    int firstLength = BoundedLength(buffer, 0, size);
    // An empty first text or an unterminated buffer gives no list.
    if (firstLength <= 0)
        return nullptr;

    // Names after the first text make it a directory; count them first.
    int names = 0;
    for (int pos = firstLength + 1; pos < size;) {
        int length = BoundedLength(buffer, pos, size);
        // The empty text of the final double zero, or an unterminated name, ends the count.
        if (length <= 0)
            break;
        ++names;
        pos += length + 1;
    }

    // Example: "C:\dir\0a.txt\0b.txt\0\0" counts 2 names and gives "C:\dir" joined with "a.txt"
    // and with "b.txt".
    int paths = names == 0 ? 1 : names;
    // calloc zeroes the extra last entry, which is the null end FreeFileList stops at.
    char** files = static_cast<char**>(calloc((size_t)paths + 1, sizeof(char*)));
    if (files == nullptr)
        return nullptr;
    if (names == 0) {
        files[0] = SelectionPath(buffer, firstLength, nullptr);
    } else {
        int pos = firstLength + 1;
        for (int i = 0; i < names; ++i) {
            files[i] = SelectionPath(buffer, firstLength, buffer + pos);
            // strlen is bounded here because the counting pass found a terminator for each of
            // these names.
            pos += (int)strlen(buffer + pos) + 1;
        }
    }
    // If copying any one path failed, the whole result is null.
    for (int i = 0; i < paths; ++i) {
        if (files[i] == nullptr) {
            FreeFileList(files);
            return nullptr;
        }
    }
    if (count != nullptr)
        *count = paths;
    return files;
}

void FreeFileList(char** files)
{
    if (files == nullptr)
        return;
    for (char** p = files; *p != nullptr; ++p)
        free(*p);
    free(files);
}
