// torvo: the trace log and the assertion handler (platform-free part; the
// file, lock, debugger and dialog calls are in win32/ and posix/torvo.cpp).
#include "torvo.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <ctime>

#include "appstate.h"
#include "osys.h"
#include "strings.h"
#include "torvoport.h"

namespace {

const size_t LINEMAX = 8192;     // a whole line, prefix and terminator included
const size_t NAMEMAX = 255;
const size_t DETAILSMAX = 512;
const size_t QUESTIONMAX = 1024;

// Opening, closing and writing all happen under the log lock, so the hot key
// can close the file while a worker writes.
void* logFile = nullptr;
std::atomic<bool> loggingOn{false};
std::atomic<bool> debugOutput{false};
std::atomic<unsigned long> levelMask{0};
std::atomic<bool> noDialog{false};
std::atomic<ASSERTQUESTION> questionHandler{nullptr};
std::atomic<long> timeBase{-1};
char logName[NAMEMAX + 1];
bool writeThrough = false;
bool appendMode = false;

// Case-insensitive comparison of at most n characters (the C library's name
// for it differs between the platforms).
bool SameText(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (toupper((unsigned char)a[i]) != toupper((unsigned char)b[i]))
            return false;
        if (a[i] == '\0')
            return true;
    }
    return true;
}

bool StartsWith(const char* word, const char* prefix)
{
    return SameText(word, prefix, strlen(prefix));
}

bool IsWord(const char* word, const char* option)
{
    return SameText(word, option, strlen(option) + 1);
}

// "/LOGIT" or "/LOGIT:..." for the base name given.
bool IsOpenOption(const char* word, const char* base)
{
    size_t n = strlen(base);
    return StartsWith(word, base) && (word[n] == '\0' || word[n] == ':');
}

long MillisecondsOfDay()
{
    OSYS::LOCALTIME t;
    OSYS::ReadLocalTime(t);
    return ((t.Hour * 60L + t.Minute) * 60L + t.Second) * 1000L + t.Millisecond;
}

void CloseLog()
{
    torvoport::LockLog();
    loggingOn = false;
    if (logFile != nullptr) {
        torvoport::CloseLogFile(logFile);
        logFile = nullptr;
    }
    torvoport::UnlockLog();
}

// The file name of an open option: the text after the first colon, else logit.log;
// UNIQUE gives a name made of the calendar time and the milliseconds.
void ChooseLogName(const char* word)
{
    const char* colon = strchr(word, ':');
    const char* name = (colon != nullptr && colon[1] != '\0') ? colon + 1 : "logit.log";
    if (IsWord(name, "UNIQUE")) {
        OSYS::LOCALTIME t;
        OSYS::ReadLocalTime(t);
        snprintf(logName, sizeof(logName), "LOGIT_%lu_%d.log", (unsigned long)OSYS::GetSeconds(),
                 t.Millisecond);
        return;
    }
    snprintf(logName, sizeof(logName), "%s", name);
}

void WriteStartLines()
{
    STRING path = OSYS::GetProgramPath();
    LogLine("START LOGGING at %s %s\n", (const char*)OSYS::GetDateString(),
            (const char*)OSYS::GetTimeString());
    struct stat st;
    if (path.Length() == 0 || stat(path, &st) != 0) {
        LogLine("Running as %.4096s (size and date unknown)\n", (const char*)path);
        return;
    }
    time_t modified = st.st_mtime;
    const char* when = ctime(&modified);
    LogLine("Running as %.4096s %lld bytes, %s", (const char*)path, (long long)st.st_size, when ? when : "?\n");
}

void OpenLog(const char* word)
{
    torvoport::LockLog();
    CloseLog();
    ChooseLogName(word);
    writeThrough = SameText(word, "/LOGITHARD", 10);
    appendMode = SameText(word, "/LOGITKEEP", 10);
    logFile = torvoport::OpenLogFile(logName, appendMode, writeThrough);
    if (logFile != nullptr) {
        loggingOn = true;
        WriteStartLines();
    }
    torvoport::UnlockLog();
}

// Formats the text after the prefix; a text without "%" is copied as it stands.
// Returns the full length the line wanted, which may exceed the buffer.
size_t FormatText(char* text, size_t room, const char* format, va_list args)
{
    if (strchr(format, '%') == nullptr) {
        snprintf(text, room, "%s", format);
        return strlen(format);
    }
    int n = vsnprintf(text, room, format, args);
    return n < 0 ? 0 : (size_t)n;
}

bool WriteLine(const char* format, va_list args)
{
    if (!loggingOn && !debugOutput)
        return false;
    if (format == nullptr)
        format = "<NULL>";
    torvoport::LockLog();
    long now = MillisecondsOfDay();
    long base = -1;
    timeBase.compare_exchange_strong(base, now);
    long elapsed = now - timeBase.load();

    // One byte more than a line may hold, so that the CR before a final LF fits
    // before the bound is checked.
    char buf[LINEMAX + 1];
    int prefix = snprintf(buf, sizeof(buf), "[%04ld.%02ld:%03lx] ", elapsed / 1000,
                          (elapsed % 1000) / 10, OSYS::CurrentThreadId() & 0xFFF);
    size_t howmany = prefix + FormatText(buf + prefix, LINEMAX - prefix, format, args);
    size_t stored = howmany < LINEMAX ? howmany : LINEMAX - 1;
    if (buf[stored - 1] == '\n') {
        buf[stored - 1] = '\r';
        buf[stored] = '\n';
        buf[++stored] = '\0';
        ++howmany;
    }
    bool tooLong = howmany >= LINEMAX;
    if (tooLong) {
        // Cut to the bound but end the line, so that the next one starts on its own.
        stored = LINEMAX - 1;
        buf[stored - 2] = '\r';
        buf[stored - 1] = '\n';
        buf[stored] = '\0';
    }
    bool written = logFile != nullptr || debugOutput;
    if (logFile != nullptr)
        torvoport::WriteLogFile(logFile, buf, stored);
    if (debugOutput)
        torvoport::DebugOutput(buf);
    bool ok = torvoport::UnlockLog();
    VERIFY(ok);
    // Reported once the lock is free and without a question: a long value
    // (a command-line word, a registry list) is no reason to stop the program,
    // and every other thread that logs would wait for the answer.
    if (tooLong) {
        char info[96];
        snprintf(info, sizeof(info), "a log line of %lu characters cut to %lu", (unsigned long)howmany,
                 (unsigned long)stored);
        AssertHandler(0, "howmany < sizeof(buf)", __FILE__, __LINE__, info, 1);
    }
    return written;
}

bool LevelPasses(unsigned long level)
{
    unsigned long mask = levelMask;
    if ((level & 0xF) > (mask & 0xF))
        return false;
    unsigned long categories = level & ~0xFUL;
    return categories == 0 || (categories & mask) != 0;
}

const char* BaseName(const char* path)
{
    if (path == nullptr)
        return "<null>";
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == ':' || *p == '\\')
            base = p + 1;
    return base;
}

void BuildDetails(char* details, const char* conditionText, const char* file, int line,
                  long error, const char* information)
{
    STRING errorText = error != 0 ? OSYS::GetErrorText(error) : STRING("");
    const char* form = AppLanguage() == 7
        ? "    Bedingung: %s\r\n    Datei: %s Zeile %d\r\n    Code : %dL (%s)\r\n    Info : %s\r\n"
        : "    Condition: %s\r\n    Location : %s line %d\r\n    Last Err.: %dL (%s)\r\n    Add. Info: %s\r\n";
    snprintf(details, DETAILSMAX, form, conditionText ? conditionText : "<null>", BaseName(file),
             line, (int)error, errorText.Text(),
             information ? information : "<null>");
}

void BuildQuestion(char* question, const char* details)
{
    const char* form = AppLanguage() == 7
        ? "Es ist eine unerwartete Situation aufgetreten!\n\nBitte melden Sie die Umst\xE4nde des "
          "Fehlers und die folgenden\nInformationen an Torvo (siehe auch Datei assert.log):\n\n%s\n"
          "Wollen Sie jetzt versuchen mit dem Programm fortzufahren?"
        : "Unexpected condition encountered!\n\nPlease contact Torvo and provide the \nfollowing "
          "information (see assert.log):\n\n%s\nDo you want to try to continue with the program?";
    snprintf(question, QUESTIONMAX, form, details);
}

void AppendAssertLog(const char* details)
{
    FILE* f = fopen("assert.log", "ab");
    if (f == nullptr)
        return;
    fprintf(f, "--- %s --- %s %s ---\r\n\r\n", AppTitle(), (const char*)OSYS::GetDateString(),
            (const char*)OSYS::GetTimeString());
    fprintf(f, "%s\r\n\r\n", details);
    fclose(f);
}

// No without a debugger: leave a last line, close the log and end the process.
[[noreturn]] void StopProgram()
{
    LogLine("AssertHandler: stopped by the user, exit code %d\n", (int)TORVO_ASSERT_EXITCODE);
    CloseLog();
    fflush(nullptr);
    torvoport::EndProcess(TORVO_ASSERT_EXITCODE);
}

// An assertion raised while reporting one (a broken string pool, say) must not
// recurse without end.
thread_local int assertDepth = 0;

} // namespace

bool LogOption(const char* word)
{
    if (word == nullptr)
        return false;
    if (IsOpenOption(word, "/LOGIT") || IsOpenOption(word, "/LOGITKEEP") ||
        IsOpenOption(word, "/LOGITHARD")) {
        OpenLog(word);
    } else if (IsWord(word, "/LOGDEBUG") || IsWord(word, "/LOGDBG")) {
        debugOutput = true;
    } else if (StartsWith(word, "/LOG:")) {
        levelMask |= (unsigned long)atoi(word + 5);
        if (!loggingOn)
            OpenLog("/LOGIT");
    } else if (IsWord(word, "/LOGITCLOSE")) {
        CloseLog();
    } else if (IsWord(word, "/NOASSERT")) {
        noDialog = !noDialog;   // a second /NOASSERT gives the dialog back
    } else {
        return false;
    }
    return true;
}

bool NoAssertDialog()
{
    return noDialog;
}

bool SetNoAssertDialog(bool on)
{
    return noDialog.exchange(on);
}

ASSERTQUESTION SetAssertQuestion(ASSERTQUESTION ask)
{
    return questionHandler.exchange(ask);
}

bool LogLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool written = WriteLine(format, args);
    va_end(args);
    return written;
}

bool LogLineLevel(unsigned long level, const char* format, ...)
{
    if (!LevelPasses(level))
        return false;
    va_list args;
    va_start(args, format);
    bool written = WriteLine(format, args);
    va_end(args);
    return written;
}

int AssertHandler(int condition, const char* conditionText, const char* sourceFile, int line,
                  const char* information, int quiet)
{
    if (condition)
        return 1;
    long error = OSYS::GetLastErrorCode();
    if (assertDepth > 2)
        return 1;
    ++assertDepth;
    char details[DETAILSMAX];
    char question[QUESTIONMAX];
    BuildDetails(details, conditionText, sourceFile, line, error, information);
    BuildQuestion(question, details);
    LogLine("*** ASSERTION FAILED: \r\n%s\n", details);
    AppendAssertLog(details);
    int result = 1;
    if (!noDialog && !quiet) {
        STRING caption = STRING(AppTitle()) || " / " || OSYS::GetTimeString();
        ASSERTQUESTION ask = questionHandler;
        if ((ask ? ask(question, caption) : torvoport::AskContinue(question, caption)) == 0) {
            if (!torvoport::DebuggerAttached())
                StopProgram();
            torvoport::Breakpoint();
            result = 0;
        }
    }
    --assertDepth;
    OSYS::SetLastErrorCode(error);
    return result;
}
