// inuse: the decisions about held files (see inuse.h).
#include "inuse.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "app.h"
#include "silent.h"
#include "torvo.h"

namespace {

// Atomic because the copy or removal step sets it and the pages and ending read it afterwards,
// possibly from another thread.
std::atomic<bool> restartNeeded{false};


bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast to unsigned char keeps tolower from receiving a negative value for bytes
               // above 127.
               return tolower(static_cast<unsigned char>(x)) == tolower(static_cast<unsigned char>(y));
           });
}

// "\??\C:\x" and "C:\x" name the same file; so does "!\??\C:\x" as a target.
std::string PlainPath(const std::string& entry)
{
    std::string path = entry;
    if (!path.empty() && path[0] == '!')
        path.erase(0, 1);
    if (path.compare(0, 4, "\\??\\") == 0)
        path.erase(0, 4);
    return path;
}

const char* AnswerName(INUSEANSWER answer)
{
    switch (answer) {
    case INUSE_ANSWER_CLOSE: return "close and try again";
    case INUSE_ANSWER_RESTART: return "at the restart";
    case INUSE_ANSWER_CANCEL: return "cancel";
    case INUSE_NOANSWER: break;
    }
    return "none";
}

void LogReport(const INUSEREPORT& report)
{
    LogLine("FilesInUse %d held, %d programs%s\n", static_cast<int>(report.Held.size()),
            static_cast<int>(report.Programs.size()), report.Closable ? ", closable" : "");
    for (const std::string& file : report.Held)
        LogLine("FilesInUse held: %s\n", file.c_str());
    for (const INUSEPROGRAM& program : report.Programs)
        LogLine("FilesInUse by %s (process %lu)\n", program.Name.Text(), program.Pid);
}

} // namespace

INUSEACTION DecideInUse(const INUSESITUATION& s)
{
    // Nothing held means go on, whatever the answer. A silent run closes programs only with the
    // switch, when they are closable and no close was tried yet. Its next look therefore ends at
    // the restart.
    if (!s.Held)
        return INUSE_GOON;
    if (s.Silent)
        return s.CloseSwitch && s.Closable && !s.CloseTried ? INUSE_CLOSE : INUSE_ATRESTART;
    switch (s.Answer) {
    // When the programs cannot be asked to close, the user is left to close them, and the loop
    // looks and asks again.
    case INUSE_ANSWER_CLOSE: return s.Closable ? INUSE_CLOSE : INUSE_LOOKAGAIN;
    case INUSE_ANSWER_RESTART: return INUSE_ATRESTART;
    case INUSE_ANSWER_CANCEL: return INUSE_CANCEL;
    case INUSE_NOANSWER: break;
    }
    // A question nobody answered (its window closed) stops the run: going on
    // would touch files the user has not agreed to.
    return INUSE_CANCEL;
}

INUSEOPTIONS InUseOptions()
{
    INUSEOPTIONS options;
    options.Silent = SilentRun();
    options.CloseApplications = TestArg("CLOSEAPPLICATIONS");
    return options;
}

bool NoRestartRun() { return TestArg("NORESTART"); }

STRING ProgramList(const std::vector<INUSEPROGRAM>& programs, const STRING& unnamed)
{
    std::vector<std::string> names;
    for (const INUSEPROGRAM& program : programs) {
        // An empty name becomes unnamed. With {"Viewer", "viewer", ""}, the case-insensitive check
        // keeps "Viewer" once and the list reads "Viewer" and unnamed on two lines.
        std::string name = program.Name.Text()[0] ? program.Name.Text() : unnamed.Text();
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, name); }))
            names.push_back(name);
    }
    // Even with no programs reported, the question names at least the unnamed text.
    if (names.empty())
        names.push_back(unnamed.Text());
    STRING list("");
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            list += "\n";
        list += names[i].c_str();
    }
    return list;
}

STRING InUseQuestion(const STRING& question, const STRING& product, const STRING& programs)
{
    STRING text = question.NotNull() ? question : STRING("");
    text.Replace("$PROGRAMS", "\x01");   // kept from the product's name below
    // "$PROGRAM uses $PROGRAMS" with product "Editor" and list "Viewer" becomes "$PROGRAM uses
    // \x01", then "Editor uses \x01", then "Editor uses Viewer".
    text.Replace("$PROGRAM", product.Text());
    text.Replace("\x01", programs.Text());
    return text;
}

INUSEOUTCOME ResolveFilesInUse(INUSEHOST& host, const std::vector<std::string>& paths, const INUSEOPTIONS& options,
                               const INUSETEXTS& texts)
{
    INUSEOUTCOME outcome;
    // With no paths, the host is never asked and the outcome stays GOON.
    if (paths.empty())
        return outcome;
    INUSESITUATION s;
    s.Silent = options.Silent;
    s.CloseSwitch = options.CloseApplications;
    // The loop ends only through a return. Each pass starts with a fresh look, so programs closed
    // meanwhile are no longer reported.
    for (;;) {
        INUSEREPORT report = host.FindHeldFiles(paths);
        LogReport(report);
        s.Held = !report.Held.empty();
        s.Closable = report.Closable;
        // The answer is reset on each pass, so a silent pass, or one where nothing is held,
        // decides with NOANSWER.
        s.Answer = INUSE_NOANSWER;
        if (s.Held && !s.Silent) {
            STRING programs = ProgramList(report.Programs, texts.Unnamed);
            s.Answer = host.AskFilesInUse(texts.Caption, InUseQuestion(texts.Question, texts.Product, programs));
            LogLine("FilesInUse answer: %s\n", AnswerName(s.Answer));
        }
        switch (DecideInUse(s)) {
        case INUSE_GOON:
            return outcome;
        case INUSE_CLOSE:
            LogLine("FilesInUse asking the programs to close: %s\n", host.CloseHolders() ? "done" : "not possible");
            // CloseTried is set whether or not the request could be made, so a silent run asks the
            // programs to close at most once.
            s.CloseTried = true;
            break;
        case INUSE_LOOKAGAIN:
            break;
        case INUSE_ATRESTART:
            outcome.Action = INUSE_ATRESTART;
            // The files waiting for the restart are those held at the latest look, not all the
            // paths.
            outcome.AtRestart = report.Held;
            LogLine("FilesInUse %d files wait for the restart\n", static_cast<int>(report.Held.size()));
            return outcome;
        case INUSE_CANCEL:
            outcome.Action = INUSE_CANCEL;
            LogLine("FilesInUse cancelled\n");
            return outcome;
        }
    }
}

std::string RestartName(const std::string& target, bool (*exists)(const std::string&), unsigned first)
{
    // For "C:\a.dll" where "C:\a.dll.~setup1" exists, the result is "C:\a.dll.~setup2".
    for (unsigned n = first;; ++n) {
        std::string name = target + ".~setup" + std::to_string(n);
        if (!exists(name))
            return name;
    }
}

std::vector<std::string> WithoutPendingOperations(const std::vector<std::string>& pending,
                                                  const std::vector<std::string>& paths)
{
    std::vector<std::string> kept;
    // The list is read in pairs. A pair whose source, stripped by PlainPath, matches one of paths
    // is dropped with both of its entries.
    for (size_t i = 0; i < pending.size(); i += 2) {
        std::string source = PlainPath(pending[i]);
        bool ours = std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return SameText(p, source); });
        if (ours)
            continue;
        kept.push_back(pending[i]);
        // A list cut short keeps its last entry as it was.
        if (i + 1 < pending.size())
            kept.push_back(pending[i + 1]);
    }
    return kept;
}

std::vector<std::string> PendingOperation(const std::string& from, const std::string& to)
{
    return {"\\??\\" + from, to.empty() ? std::string() : "!\\??\\" + to};
}

RESTARTENDING EndingWithRestart(bool needed, bool silent, bool noRestart, int exitCode)
{
    RESTARTENDING ending;
    ending.ExitCode = exitCode;
    // Without pending restart work, the exit code is returned unchanged, with no offer and no
    // message.
    if (!needed)
        return ending;
    if (silent) {
        // A silent run only turns a successful exit into SETUPEXIT_RESTART; a failure code stays
        // as it was.
        if (exitCode == SETUPEXIT_OK)
            ending.ExitCode = SETUPEXIT_RESTART;
        return ending;
    }
    // An interactive run either offers the restart or, with /NORESTART, only tells the user; it
    // never does both.
    ending.Offer = !noRestart;
    ending.Tell = noRestart;
    return ending;
}

void NoteRestartNeeded() { restartNeeded = true; }
bool RestartNeeded() { return restartNeeded; }
