// inuse: files that running programs hold open, met by an update or a
// removal. Before the installer replaces files, and before the uninstaller
// deletes them, it asks which of them are held and by which programs; when
// some are, the user chooses once: close the programs and try again, replace
// (or delete) the held files when the computer restarts, or cancel. A run
// without windows never asks: /CLOSEAPPLICATIONS lets it close the programs,
// otherwise the files wait for the restart and the run ends with
// SETUPEXIT_RESTART. No run restarts the computer by itself.
//
// The decisions are made here, without windows; finding the programs, closing
// them and queueing work for the restart go through INUSEHOST and
// RESTARTQUEUE (setup/win32/inusehost.cpp on a real system).
#pragma once

#include <string>
#include <vector>

#include "strings.h"

// Language strings of the files-in-use question and the restart.
enum {
    INUSE_STRING_INSTALL = 2940,      // $PROGRAM cannot replace files these programs use: $PROGRAMS (Yes/No/Cancel)
    INUSE_STRING_REMOVE = 2941,       // the same for the removal
    INUSE_STRING_OFFER = 2942,        // a restart finishes $PROGRAM: restart now?
    INUSE_STRING_NEEDED = 2943,       // a restart finishes $PROGRAM (no offer)
    INUSE_STRING_UNNAMED = 2944,      // a program that could not be named
    INUSE_STRING_FINISHLINE = 2945    // the finish pages' line about the restart
};

// A program that holds one of the files.
struct INUSEPROGRAM {
    STRING Name;
    unsigned long Pid = 0;
};

// What a look at the files found.
struct INUSEREPORT {
    std::vector<std::string> Held;        // the held files (full paths), in the order asked
    std::vector<INUSEPROGRAM> Programs;   // who holds them, as far as the system tells
    bool Closable = false;                // the programs can be asked to close (the Restart Manager knows them)
};

enum INUSEANSWER {
    INUSE_NOANSWER,        // nobody was asked
    INUSE_ANSWER_CLOSE,    // close the programs and try again
    INUSE_ANSWER_RESTART,  // go on; the held files are dealt with at the restart
    INUSE_ANSWER_CANCEL
};

enum INUSEACTION {
    INUSE_GOON,        // nothing is held
    INUSE_CLOSE,       // ask the programs to close, then look again
    INUSE_LOOKAGAIN,   // the user closes them; look again
    INUSE_ATRESTART,   // go on; the held files wait for the restart
    INUSE_CANCEL
};

// Everything a decision depends on.
struct INUSESITUATION {
    bool Held = false;
    bool Silent = false;          // no windows: nobody to ask
    bool CloseSwitch = false;     // /CLOSEAPPLICATIONS
    bool Closable = false;
    bool CloseTried = false;      // the programs were asked to close already (silent runs try once)
    INUSEANSWER Answer = INUSE_NOANSWER;
};

// The decision table. Programs are closed only through an orderly request,
// and only when the user agreed or /CLOSEAPPLICATIONS says so.
INUSEACTION DecideInUse(const INUSESITUATION& s);

// Renames and deletions the system carries out at its next start.
class RESTARTQUEUE {
public:
    virtual ~RESTARTQUEUE() = default;
    // from takes the name to (replacing it) at the restart.
    virtual bool ReplaceAtRestart(const std::string& from, const std::string& to) = 0;
    // path (a file, or a folder that is empty by then) goes at the restart.
    virtual bool DeleteAtRestart(const std::string& path) = 0;
    // Takes back every queued operation on path. True when none is left.
    virtual bool Withdraw(const std::string& path) = 0;
};

class INUSEHOST {
public:
    virtual ~INUSEHOST() = default;
    // Which of these existing files are held, and by whom.
    virtual INUSEREPORT FindHeldFiles(const std::vector<std::string>& paths) = 0;
    // The question. Unattended answer: none (a silent run decides by the table).
    virtual INUSEANSWER AskFilesInUse(const STRING& caption, const STRING& question) = 0;
    // Asks the programs of the last report to close, orderly; false when they
    // could not be asked.
    virtual bool CloseHolders() = 0;
};

struct INUSEOPTIONS {
    bool Silent = false;
    bool CloseApplications = false;
};

// The switches of this run: /SILENT and /CLOSEAPPLICATIONS.
INUSEOPTIONS InUseOptions();
// "/NORESTART": the computer is not even offered a restart.
bool NoRestartRun();

// The programs as the question lists them: one a line, each name once, in
// the order found; unnamed stands for programs the system would not name.
STRING ProgramList(const std::vector<INUSEPROGRAM>& programs, const STRING& unnamed);

// The question: the template with $PROGRAM (the product) and $PROGRAMS.
// The list goes in last, so a program's name is never taken for a placeholder.
STRING InUseQuestion(const STRING& question, const STRING& product, const STRING& programs);

// The texts of the question: caption, template, the product's name and the
// stand-in for a program the system would not name.
struct INUSETEXTS {
    STRING Caption, Question, Product, Unnamed;
};

struct INUSEOUTCOME {
    INUSEACTION Action = INUSE_GOON;         // GOON, ATRESTART or CANCEL
    std::vector<std::string> AtRestart;      // ATRESTART: the files that wait for it
};

// Looks at paths until the table says go on, wait for the restart or cancel;
// asks when someone is there to ask. Every look and every answer is logged.
INUSEOUTCOME ResolveFilesInUse(INUSEHOST& host, const std::vector<std::string>& paths, const INUSEOPTIONS& options,
                               const INUSETEXTS& texts);

// The name beside target under which a new file waits for the restart: the
// target's name with ".~setup" and the first number from first on that
// exists() does not know.
std::string RestartName(const std::string& target, bool (*exists)(const std::string&), unsigned first = 1);

// PendingFileRenameOperations, as the system keeps it: pairs of entries,
// source then target ("" deletes; a leading "!" replaces), each name in the
// form "\??\C:\...". The list without the pairs whose source is one of
// paths (plain paths, compared without regard to case).
std::vector<std::string> WithoutPendingOperations(const std::vector<std::string>& pending,
                                                  const std::vector<std::string>& paths);
// The pair that queues from to become to ("" to delete from).
std::vector<std::string> PendingOperation(const std::string& from, const std::string& to);

// How a run that left work for the restart ends.
struct RESTARTENDING {
    int ExitCode = 0;     // for a silent run: SETUPEXIT_RESTART, else what it was
    bool Offer = false;   // ask whether to restart now (interactive, without /NORESTART)
    bool Tell = false;    // say that a restart is needed
};
RESTARTENDING EndingWithRestart(bool restartNeeded, bool silent, bool noRestart, int exitCode);

// Whether something of this run waits for the restart. Set by the copy and
// removal steps, read by the pages and the ending after they finished.
void NoteRestartNeeded();
bool RestartNeeded();
