// Files in use: the decision table, the question, the look-ask-decide loop,
// the system's list of pending renames and the end of a run that leaves work
// for the restart.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "inuse.h"
#include "silent.h"

namespace {

// Each row fixes the five flags and the answer, then the single action DecideInUse must return.
// Once nothing is held, every other input is irrelevant.
TEST(DecideInUse, Table)
{
    struct ROW {
        bool held, silent, closeSwitch, closable, closeTried;
        INUSEANSWER answer;
        INUSEACTION expected;
    } rows[] = {
        // Nothing held: on, whoever runs it.
        {false, false, false, false, false, INUSE_NOANSWER, INUSE_GOON},
        {false, true, true, true, false, INUSE_NOANSWER, INUSE_GOON},
        // Silent: programs are closed only with the switch, only when they
        // can be asked, and only once; otherwise the files wait.
        {true, true, false, true, false, INUSE_NOANSWER, INUSE_ATRESTART},
        {true, true, true, true, false, INUSE_NOANSWER, INUSE_CLOSE},
        {true, true, true, true, true, INUSE_NOANSWER, INUSE_ATRESTART},
        {true, true, true, false, false, INUSE_NOANSWER, INUSE_ATRESTART},
        // A silent run ignores any answer: nobody gave one.
        {true, true, false, true, false, INUSE_ANSWER_CLOSE, INUSE_ATRESTART},
        // Interactive: the user's answer decides.
        {true, false, false, true, false, INUSE_ANSWER_CLOSE, INUSE_CLOSE},
        {true, false, false, true, true, INUSE_ANSWER_CLOSE, INUSE_CLOSE},
        {true, false, false, false, false, INUSE_ANSWER_CLOSE, INUSE_LOOKAGAIN},
        {true, false, true, true, false, INUSE_ANSWER_RESTART, INUSE_ATRESTART},
        {true, false, false, true, false, INUSE_ANSWER_CANCEL, INUSE_CANCEL},
        // A question closed without an answer is no consent.
        {true, false, true, true, false, INUSE_NOANSWER, INUSE_CANCEL},
    };
    // Every field of the situation is set from the row, so no default of INUSESITUATION affects
    // the outcome.
    for (const ROW& r : rows) {
        INUSESITUATION s;
        s.Held = r.held;
        s.Silent = r.silent;
        s.CloseSwitch = r.closeSwitch;
        s.Closable = r.closable;
        s.CloseTried = r.closeTried;
        s.Answer = r.answer;
        EXPECT_EQ(DecideInUse(s), r.expected) << "held " << r.held << " silent " << r.silent << " switch "
                                              << r.closeSwitch << " closable " << r.closable << " tried "
                                              << r.closeTried << " answer " << r.answer;
    }
}

TEST(InUseQuestion, ProgramsListedOnceAndNamesNeverTakenForPlaceholders)
{
    // "Editor" and "editor" differ only in case, and two programs have empty names.
    std::vector<INUSEPROGRAM> programs = {{"Editor", 10}, {"", 11}, {"editor", 12}, {"$PROGRAM", 13}, {"", 14}};
    STRING list = ProgramList(programs, "(unnamed)");
    // Duplicates are merged ignoring case and the first spelling kept in first-seen order. Empty
    // names become the unnamed text, listed once. "$PROGRAM" as a program's name is kept
    // literally.
    EXPECT_STREQ(list, "Editor\n(unnamed)\n$PROGRAM");
    // With no programs at all, the list is just the unnamed text.
    EXPECT_STREQ(ProgramList({}, "(unnamed)"), "(unnamed)");

    // "$PROGRAMS" becomes the list and "$PROGRAM" the product name. Text put in by a substitution
    // is not scanned again, so the "$PROGRAMS" inside the product name and the "$PROGRAM" inside
    // the list survive literally.
    STRING text = InUseQuestion("$PROGRAM is held by:\n$PROGRAMS\n($PROGRAM)", "Tool $PROGRAMS", list);
    EXPECT_STREQ(text, "Tool $PROGRAMS is held by:\nEditor\n(unnamed)\n$PROGRAM\n(Tool $PROGRAMS)");
}

// Files held until the script lets them go; answers from a script.
class SCRIPTEDINUSE : public INUSEHOST {
public:
    // Each call counts as one look and reports which of the given paths are still in held. One
    // holder, "Editor", is named only when something is held, and Closable echoes the script.
    INUSEREPORT FindHeldFiles(const std::vector<std::string>& paths) override
    {
        ++looks;
        INUSEREPORT report;
        for (const std::string& path : paths)
            if (held.count(path))
                report.Held.push_back(path);
        if (!report.Held.empty())
            report.Programs.push_back({"Editor", 42});
        report.Closable = closable;
        return report;
    }
    // Records "caption: question" and hands out the next scripted answer. Once the script runs
    // out, it answers INUSE_NOANSWER, which the decision table treats as cancel in an interactive
    // run.
    INUSEANSWER AskFilesInUse(const STRING& caption, const STRING& question) override
    {
        asked.push_back(std::string(caption) + ": " + std::string(question));
        INUSEANSWER answer = answers.empty() ? INUSE_NOANSWER : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    }
    // Counts every attempt. Only when closeWorks is set does it release all held files and report
    // success.
    bool CloseHolders() override
    {
        ++closes;
        if (closeWorks)
            held.clear();
        return closeWorks;
    }

    std::set<std::string> held;
    std::deque<INUSEANSWER> answers;
    std::vector<std::string> asked;
    bool closable = true, closeWorks = true;
    int looks = 0, closes = 0;
};

// Caption, question template, product name and unnamed text. With one holder "Editor", the first
// test shows these giving "Setup: Tool: Editor".
INUSETEXTS Texts() { return {"Setup", "$PROGRAM: $PROGRAMS", "Tool", "(unnamed)"}; }

TEST(ResolveFilesInUse, InteractiveAnswers)
{
    const std::vector<std::string> files = {"C:\\p\\a.dll", "C:\\p\\b.exe"};
    INUSEOPTIONS interactive;

    {   // Close: the programs are asked, then the files are looked at again.
        // Look 1 finds b.exe held, and the answer Close with Closable set leads to one
        // CloseHolders call, which clears it. Look 2 finds nothing and the run goes on: two looks,
        // one close, one question.
        SCRIPTEDINUSE host;
        host.held = {"C:\\p\\b.exe"};
        host.answers = {INUSE_ANSWER_CLOSE};
        INUSEOUTCOME outcome = ResolveFilesInUse(host, files, interactive, Texts());
        EXPECT_EQ(outcome.Action, INUSE_GOON);
        EXPECT_EQ(host.closes, 1);
        EXPECT_EQ(host.looks, 2);
        ASSERT_EQ(host.asked.size(), 1u);
        EXPECT_EQ(host.asked[0], "Setup: Tool: Editor");
    }
    {   // Programs the system will not close: the user closes them; until
        // then every look asks again, and never closes anything itself.
        SCRIPTEDINUSE host;
        host.held = {"C:\\p\\a.dll"};
        // With Closable false, the answer Close gives INUSE_LOOKAGAIN, so the file is looked at
        // and asked about again. The third answer, Restart, ends the loop with a.dll left for the
        // restart.
        host.closable = false;
        host.answers = {INUSE_ANSWER_CLOSE, INUSE_ANSWER_CLOSE, INUSE_ANSWER_RESTART};
        INUSEOUTCOME outcome = ResolveFilesInUse(host, files, interactive, Texts());
        EXPECT_EQ(outcome.Action, INUSE_ATRESTART);
        EXPECT_EQ(outcome.AtRestart, std::vector<std::string>{"C:\\p\\a.dll"});
        EXPECT_EQ(host.closes, 0);
        EXPECT_EQ(host.asked.size(), 3u);
    }
    {
        // Cancel ends the run at once, with no close attempt.
        SCRIPTEDINUSE host;
        host.held = {"C:\\p\\a.dll"};
        host.answers = {INUSE_ANSWER_CANCEL};
        EXPECT_EQ(ResolveFilesInUse(host, files, interactive, Texts()).Action, INUSE_CANCEL);
        EXPECT_EQ(host.closes, 0);
    }
    {   // Nothing held: nobody is asked.
        // An empty held set means the first look finds nothing, so the question is never shown.
        SCRIPTEDINUSE host;
        EXPECT_EQ(ResolveFilesInUse(host, files, interactive, Texts()).Action, INUSE_GOON);
        EXPECT_TRUE(host.asked.empty());
    }
}

TEST(ResolveFilesInUse, SilentRunsNeverAskAndCloseOnlyWithTheSwitch)
{
    const std::vector<std::string> files = {"C:\\p\\a.dll"};
    // All four combinations of switch and close success. Without the switch, CloseHolders is never
    // called. With it, one attempt is made; if it fails, CloseTried makes the table choose the
    // restart instead of a second try.
    for (bool closeSwitch : {false, true})
        for (bool closeWorks : {false, true}) {
            SCRIPTEDINUSE host;
            host.held = {"C:\\p\\a.dll"};
            host.closeWorks = closeWorks;
            INUSEOPTIONS silent;
            silent.Silent = true;
            silent.CloseApplications = closeSwitch;
            INUSEOUTCOME outcome = ResolveFilesInUse(host, files, silent, Texts());
            EXPECT_TRUE(host.asked.empty());
            EXPECT_EQ(host.closes, closeSwitch ? 1 : 0);
            EXPECT_EQ(outcome.Action, closeSwitch && closeWorks ? INUSE_GOON : INUSE_ATRESTART)
                << closeSwitch << closeWorks;
        }
}

TEST(PendingOperations, OursAreTakenBackOthersStay)
{
    std::vector<std::string> pending = {"\\??\\C:\\p\\a.dll.~setup1", "!\\??\\C:\\p\\a.dll",   // ours
                                        "\\??\\C:\\other\\x.tmp", "",                           // someone's delete
                                        "\\??\\c:\\P\\A.DLL.~SETUP1", "!\\??\\C:\\p\\a.dll",   // ours again
                                        "\\??\\C:\\p\\b.dll", ""};
    // A pair is dropped when its source matches a given path, case ignored. Both "a.dll.~setup1"
    // spellings go, and so does b.dll's delete, leaving only the other program's pair.
    std::vector<std::string> kept = WithoutPendingOperations(pending, {"C:\\p\\a.dll.~setup1", "C:\\p\\b.dll"});
    EXPECT_EQ(kept, (std::vector<std::string>{"\\??\\C:\\other\\x.tmp", ""}));
    // An empty removal list leaves the pending list exactly as it was.
    EXPECT_EQ(WithoutPendingOperations(pending, {}), pending);
    // A list cut short loses nothing of what is there.
    EXPECT_EQ(WithoutPendingOperations({"\\??\\C:\\x", "", "\\??\\C:\\y"}, {"C:\\x"}),
              std::vector<std::string>{"\\??\\C:\\y"});

    EXPECT_EQ(PendingOperation("C:\\p\\a.~setup1", "C:\\p\\a"),
              (std::vector<std::string>{"\\??\\C:\\p\\a.~setup1", "!\\??\\C:\\p\\a"}));
    // An empty target stays empty, making the pair a delete.
    EXPECT_EQ(PendingOperation("C:\\p\\a", ""), (std::vector<std::string>{"\\??\\C:\\p\\a", ""}));
}

TEST(RestartName, FirstFreeNumberBesideTheTarget)
{
    // Static so that the capture-free lambda below can reach it. It is reassigned on each run of
    // the test.
    static std::set<std::string> taken;
    taken = {"C:\\p\\a.dll.~setup1", "C:\\p\\a.dll.~setup2"};
    auto exists = [](const std::string& path) { return taken.count(path) > 0; };
    // ".~setup1" and ".~setup2" exist beside a.dll, so the first free number is 3. Nothing exists
    // beside b.dll, so it gets 1.
    EXPECT_EQ(RestartName("C:\\p\\a.dll", exists), "C:\\p\\a.dll.~setup3");
    EXPECT_EQ(RestartName("C:\\p\\b.dll", exists), "C:\\p\\b.dll.~setup1");
}

// Silent runs never offer or tell. A needed restart turns their OK into SETUPEXIT_RESTART whatever
// noRestart says, while any other code is kept. Interactive runs keep the code and offer the
// restart, or, with noRestart, only tell about it.
TEST(EndingWithRestart, SilentRunsEndWith3010AndOnlyInteractiveRunsOffer)
{
    struct ROW {
        bool needed, silent, noRestart;
        int code;
        int exitCode;
        bool offer, tell;
    } rows[] = {
        {false, false, false, 0, 0, false, false},
        {false, true, false, SETUPEXIT_OK, SETUPEXIT_OK, false, false},
        {true, true, false, SETUPEXIT_OK, SETUPEXIT_RESTART, false, false},
        {true, true, true, SETUPEXIT_OK, SETUPEXIT_RESTART, false, false},
        // A failure stays a failure.
        {true, true, false, SETUPEXIT_FILES, SETUPEXIT_FILES, false, false},
        {true, false, false, 0, 0, true, false},
        {true, false, true, 0, 0, false, true},
    };
    for (const ROW& r : rows) {
        RESTARTENDING e = EndingWithRestart(r.needed, r.silent, r.noRestart, r.code);
        EXPECT_EQ(e.ExitCode, r.exitCode);
        EXPECT_EQ(e.Offer, r.offer);
        EXPECT_EQ(e.Tell, r.tell);
    }
    // Pins the numeric value of the restart exit code.
    EXPECT_EQ(SETUPEXIT_RESTART, 3010);
}

} // namespace
