// appstate: process-wide values of the application frame that the library
// reads: the language number and the application title. The entry code sets
// them at start-up; everything else only reads them.
#pragma once

// Windows primary language id of the user interface: 7 German, 9 English,
// 12 French, 14 Hungarian; any other value behaves as English. Initially 9.
int AppLanguage();
void SetAppLanguage(int number);

// The application title shown by the assertion handler; initially
// "Torvo Application". Copied (at most 255 characters).
const char* AppTitle();
void SetAppTitle(const char* title);
