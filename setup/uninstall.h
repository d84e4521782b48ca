// uninstall: the uninstaller's process-wide values and the decisions of its
// start-up that need no Windows: the window title, the relaunch from a private
// folder below TEMP (its name, the files copied into it, the command line of
// the copy) and the vendor whose keys a full removal deletes.
//
// The values belong to the user-interface thread, except while the removal
// worker runs, when the pages wait for it.
#pragma once

#include <cstdint>

#include "strings.h"

namespace UNINSTALL {

extern STRING KeyName;           // the product's key below the Uninstall key (value of REMOVE)
extern STRING InstallDir;        // UninstallPath of that key
extern STRING ProductName;       // AppName of that key, else the key name
extern STRING RemoveEverything;  // "0" installed files only, "1" everything
extern STRING MailSent;          // "0" until the feedback mail dialog was shown once
// Set for a removal nobody watches: every question takes its unattended
// answer below instead of being shown.
extern bool Unattended;

// The key above the products' uninstall entries (UninstallKeyBase of
// install.h) split as base and application name, for deleting an entry.
extern const char* const EntryParent;   // "...\\CurrentVersion\\"
extern const char* const EntryFolder;   // "Uninstall"

// Strings of the language library.
enum {
    STR_TITLE = 2901,          // "Torvo" stands for the product
    STR_COMMENT_TITLE = 2932,
    STR_COMMENT_SUBTITLE = 2933,
    STR_CHOICE_TITLE = 2934,
    STR_CHOICE_SUBTITLE = 2935,
    STR_REMOVE_TITLE = 2936,
    STR_REMOVE_SUBTITLE = 2937,
    STR_DONE_TITLE = 2938,
    STR_DONE_EVERYTHING = 2939,
    STR_CHOICE_TEXT1 = 2985,
    STR_CHOICE_TEXT2 = 2986,
    STR_ASK_REMOVE = 2989,
    STR_CANCEL_QUESTION = 2997,
    STR_ASK_EVERYTHING = 2999,
    STR_ASK_CONNECT = 3001,
    STR_ASK_FEEDBACK = 3004
};

// Answers the questions get when nobody is there to answer them: an unattended
// removal removes, and it neither mails nor waits for a connection.
enum : bool {
    UNATTENDED_REMOVE = true,       // 2989: remove the product?
    UNATTENDED_EVERYTHING = true,   // 2999: really remove everything?
    UNATTENDED_FEEDBACK = false,    // 3004: tell us why by mail?
    UNATTENDED_CONNECT = false      // 3001: connected to send the mail?
};

// Step 3 of start-up: every "Torvo" of the title string (case-sensitive)
// becomes the product name.
STRING WindowTitle(const STRING& titleString, const STRING& productName);
// The product name: AppName, or the key name when AppName is null or empty.
STRING ChooseProductName(const STRING& appName, const STRING& keyName);

// "Ovrin" for the partner's products (key name beginning with "Quillgate",
// any case), otherwise "Torvo".
const char* VendorName(const char* keyName);

// The relaunch needs TEMP as an existing directory and at least two language
// libraries ("setup*.dll") beside the program.
bool CanRelaunch(const STRING& tempDir, bool tempIsDirectory, int libraryCount);

// Name of the private folder for one attempt: "TorvoUninstall-" and the
// random bytes in hex below tempDir. TEMP may be a folder that other users
// can write to (the system's TEMP of a removal run as SYSTEM), so the name
// must not be guessable: the bytes come from the system's random source. The
// caller creates the folder new and takes other bytes when the name is taken,
// so no folder is ever reused.
STRING PrivateFolderName(const char* tempDir, const unsigned char* random, int count);

// True when programDir is a private folder of ours directly below tempDir:
// only then may the copy have its own folder removed.
bool IsPrivateFolder(const STRING& programDir, const STRING& tempDir);

// The arguments of the relaunched copy: -remove "<key>" -final, then the
// words of the first run that the copy must honour too (language, logging,
// /NOASSERT, /SILENT, /PASSIVE, and /ALLUSERS or /CURRENTUSER, which name the
// entry). A log file named without a folder would be written beside the
// copy, into the private folder that is removed afterwards, so it goes to
// logFolder instead. words: the first run's command-line words after the
// program; count of them.
STRING RelaunchArguments(const STRING& keyName, const char* const* words, int count, const char* logFolder);

// A silent first run waits for its copy and ends with the copy's exit code.
// It hands the copy two inherited handles: the write end of a pipe on which
// the copy reports its code once the removal is done, and the first run's own
// process, so the copy can delete the program file the first run ran from
// once that run has ended. "/REPORT:<pipe>,<process>" in hex; handles are
// pointer-sized values.
STRING ReportArgument(uintptr_t pipe, uintptr_t process);
// The two handles of a /REPORT value; false when it is not two hex numbers.
bool ParseReportValue(const char* value, uintptr_t* pipe, uintptr_t* process);

} // namespace UNINSTALL
