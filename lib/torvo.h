// torvo: the process-wide trace log and the assertion handler.
//
// Logging is off until a logging option switches it on (the command line
// passes every word to LogOption). Lines are prefixed "[ssss.hh:ttt] " and a
// line ending in "\n" ends in CR LF in the file.
#pragma once

#include <cstdint>
#include <string>

// Applies one logging option ("/LOGIT", "/LOGIT:file", "/LOGITKEEP", "/LOGITHARD",
// "/LOGDEBUG", "/LOGDBG", "/LOG:n", "/LOG:file", "/LOGITCLOSE", "/NOASSERT");
// case-insensitive.
// False when the word is not a logging option.
bool LogOption(const char* word);

// "/LOG:<file>" (anything after the colon but a decimal level) appends to
// that file, starting each run with a line that names the time, the version
// and the command line given here; a relative file name lies in startFolder
// (the folder the program was started in). Call once, before the first option.
void SetLogRunInfo(const char* version, const char* commandLine, const char* startFolder);

// The full path of the file a "/LOG:<file>" word names; empty for any other
// word. A process started elsewhere is handed this path, not the word.
std::string LogFileOfWord(const char* word);

// Opens the "/LOG:<file>" log last used again after "/LOGITCLOSE", for a
// process that let another one append to it meanwhile. False when the last
// log was not such a file (a /LOGIT file would be emptied or left in a folder
// that is being removed) or it cannot be opened.
bool LogReopen();

// Writes one printf-style line when logging or debug output is on; false otherwise.
// A format without "%" is written as it stands.
bool LogLine(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// As LogLine, but only when (level & 0xF) <= (mask & 0xF) and the level either
// has no category bits or shares one with the mask (0x100 device layer,
// 0x200 TCP/IP device).
bool LogLineLevel(unsigned long level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Returns 1 at once when condition is true. Otherwise logs the failure, appends
// it to "assert.log" in the current directory and, unless quiet or "/NOASSERT"
// is in force, asks the user whether to continue: 1 to continue, 0 when the
// user said No (only with a debugger attached; without one the process ends,
// see TORVO_ASSERT_EXITCODE). Never throws; safe on any thread.
int AssertHandler(int condition, const char* conditionText, const char* sourceFile, int line,
                  const char* information, int quiet);

// The no-dialog flag: while it is set, failed checks are logged and appended
// to "assert.log" but never asked about. "/NOASSERT" toggles it; code that
// trips checks on purpose sets it and puts the previous value back.
bool NoAssertDialog();
bool SetNoAssertDialog(bool on);   // returns the previous value

// Who answers the assertion question: null (the default) asks the user. Test
// programs put in an answer that fails the test which raised the check.
// Returns 1 to continue, 0 for No; SetAssertQuestion returns the previous one.
typedef int (*ASSERTQUESTION)(const char* question, const char* caption);
ASSERTQUESTION SetAssertQuestion(ASSERTQUESTION ask);

// Exit code of the process when the user answers No and no debugger is attached:
// the log and assert.log are closed first, so nothing is lost.
enum { TORVO_ASSERT_EXITCODE = 3 };

// The check forms. Each evaluates to AssertHandler's result. The QUIET forms
// never show a dialog; use them for failures expected in the field.
#define VERIFY(cond) AssertHandler(!!(cond), #cond, __FILE__, __LINE__, nullptr, 0)
#define VERIFY_INFO(cond, info) AssertHandler(!!(cond), #cond, __FILE__, __LINE__, (info), 0)
#define VERIFY_QUIET(cond) AssertHandler(!!(cond), #cond, __FILE__, __LINE__, nullptr, 1)
#define VERIFY_QUIET_INFO(cond, info) AssertHandler(!!(cond), #cond, __FILE__, __LINE__, (info), 1)

#ifdef _WIN32
// List-view hot key, called by every window and dialog procedure with each
// message: Ctrl+Shift+F5 opens the log, F6 opens it with write-through, F8
// closes it (each acknowledged by beeps). Parameters are the window
// procedure's message, WPARAM and LPARAM. True when the key was acted upon;
// the message is never consumed.
bool LogHotKey(unsigned int message, uintptr_t wParam, intptr_t lParam);
#endif
