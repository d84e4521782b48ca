// app: the application frame. The entry routine, the command line and its
// lookups, the program directory, the language number and the language
// library.
//
// The argument table holds the program path, the command-line words and the
// lines of "commandline.ini" and "<program>_commandline.ini". It is filled once
// at start-up, before any other thread exists, and is read-only afterwards;
// TestArg, TestArgValue and GetArgValue are the only way to read it.
//
// lib/app.cpp is the platform-free part (splitting, the table, the lookups,
// the choice of language); lib/win32/app.cpp holds APP::WinMain and loads the
// language library.
#pragma once

#include "strings.h"

// True when some argument is "/" or "-" followed by exactly name (any case).
bool TestArg(const char* name);
// True when at least n + 1 arguments start with "/" or "-" followed by name;
// a prefix test, so "ORDER" matches /ORDERFORM and -order:x.
bool TestArgValue(const char* name, int n);
// The value of the n-th (from 0) argument matching as in TestArgValue: for
// "/NAME[:]value" the text after the name and one optional colon; for "-NAME"
// the whole next argument. Null when there is no such match or next argument.
STRING GetArgValue(const char* name, int n);

namespace APP {

// Entries of the argument table; words beyond it are dropped and logged.
enum { MAXARGS = 128 };

// The routine that runs the program once the command line is known (the setup
// driver); argv[0] is the program's full path, argv[argc] is null.
typedef int (*DRIVER)(int argc, char** argv);

// Splits a command line in place into words: blanks (spaces only) separate
// words, a word that starts with a double quote runs to the next double quote,
// which is removed; a quote inside a word is an ordinary character. Stores at
// most maxWords pointers into line and returns how many it stored. rest, when
// given, receives the part of the line left unsplit because words was full
// (null when everything was split).
int SplitWords(char* line, char** words, int maxWords, const char** rest = nullptr);

// The directory of programPath (text before its last "\\", "/" or ":", or ".";
// a drive root keeps its backslash: "D:\\").
// When a source-tree marker file exists one level above it, a development
// build folder ending ("\\Debug", "\\Debug2", "\\Release", "\\Release2") is cut
// off, so a build runs as if from its source folder.
STRING ProgramDirectoryOf(const char* programPath);

// Name of the marker file that identifies a source tree.
extern const char* const SourceTreeMarker;

// Fills the argument table and argv from the program path and a writable copy
// of the whole command line (program name included): passes every word after
// the first to LogOption, then adds the lines of "commandline.ini" and
// "<program>_commandline.ini" from the current directory. argv needs room for
// MAXARGS + 1 pointers and ends with a null pointer. Returns the number of
// command-line words, program path included.
int ParseArguments(const char* programPath, char* commandLine, char** argv);

// Empties the argument table (start-up fills it once; tests refill it).
void ClearArguments();
// Appends one entry; false when the table is full.
bool AddArgument(const char* word);
// Number of entries (up to the first null one).
int ArgumentCount();
// Entry i (0: the program path); null beyond the last. For handing words on to
// a program this one starts, not for looking options up.
STRING Argument(int i);

// Reads one "commandline.ini" style file: every non-empty line, trimmed of
// blanks and tabs, is passed to LogOption and appended to the table. Logs
// "Trying" and, when the file exists, "Loading".
void LoadArgumentFile(const char* fileName);

// The language number from /LANG (or -LANG word): GER, ENGL, FRENCH and
// HUNGARIAN give 7, 9, 12 and 14, a number stands for itself, anything else is
// 0 (which behaves as English). Without LANG the locale's primary language id
// is used.
int ChooseLanguage(int localeLanguage);

// Language library file name ending for a language number: "german.dll",
// "french.dll", "hungarian.dll", or "english.dll" for any other number.
const char* LanguageFileName(int language);

// The application title after language loading: the current title followed by
// " (" + name with its first letter upper-cased + " " + version + ")".
STRING ExtendedTitle(const char* currentTitle, const char* name, const char* version);

#ifdef _WIN32
// The program's entry routine: parses the command line, chooses the language
// number, runs driver, then closes the log and shuts down the string pool.
// Returns the driver's result. instance is the program's HINSTANCE.
int WinMain(void* instance, void* previous, char* tail, int show, DRIVER driver);

// Loads the language library "<program directory>\<name><language>.dll" and
// makes it the resource module, falling back to English. Sets the application
// title. When not even the English library loads, shows "DLL not found" and
// ends the process with exit code 99.
void LoadLanguage(const char* programPath, const char* name, const char* version);

// The program file's module (icons and bitmaps) and the module dialogs and
// strings come from (the language library once loaded); HINSTANCEs.
void* ProgramModule();
void* ResourceModule();
void SetResourceModule(void* module);

// Exit code when no language library can be loaded.
enum { EXIT_NOLANGUAGE = 99 };
#endif

} // namespace APP

#ifdef _WIN32
// String id of the resource module (the language library once loaded);
// "<STR-ERR>" when it has no such string.
STRING LanguageString(int id);
// A string of the language library that is a secret: never logged.
STRING LanguageSecret(int id);
#endif
