// The copy step without windows: archives in order, the installed-files list,
// the bar, the retry question, CopyToDest, the hooks and the end of the step,
// seen through a host that writes down every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <functional>
#include <map>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "copyfiles.h"
#include "main.h"
#include "torvo.h"
#include "zipwriter.h"
#include "entrymap.h"
#include "filebytes.h"

namespace fs = std::filesystem;

namespace {

// Writes down what the copy step does to its surroundings; answers the retry
// question from a script (No when the script is used up).
class SCRIPTHOST : public ENTRYMAP<COPYHOST> {
public:
    STRING Text(int id) override
    {
        switch (id) {
        case COPY_STRING_CAPTION: return "Setup";
        case COPY_STRING_COPYING: return "Copying";
        case COPY_STRING_RETRY: return "$FILE failed; is $PROGRAM running?";
        case COPY_STRING_UNDONE: return "$PROGRAM unchanged";
        case COPY_STRING_NOTUNDONE: return "$PROGRAM: not put back:$FILES";
        case UNZIP_STRING_REPLACEQUESTION: return "Replace %s?";
        case UNZIP_STRING_REPLACECAPTION: return "Replace";
        default: return "?";
        }
    }
    bool AskYesNo(const STRING& caption, const STRING& question) override
    {
        calls.push_back("ask " + std::string(caption) + ": " + std::string(question));
        return replace;
    }
    bool AskRetry(const STRING& caption, const STRING& question) override
    {
        calls.push_back("retry " + std::string(caption) + ": " + std::string(question));
        bool yes = !retries.empty() && retries.front();
        if (!retries.empty())
            retries.pop_front();
        if (beforeRetry)
            beforeRetry();
        return yes;
    }
    void SetStatus(const STRING& text) override { calls.push_back("status " + std::string(text)); }
    void SetProgress(int percent) override { calls.push_back("bar " + std::to_string(percent)); }
    void RegisterInstallation(const COPYJOB& job, const STRING& files, unsigned long kib) override
    {
        calls.push_back("register " + std::string(files) + " in " + std::string(job.DestDir));
        registeredKiB = kib;
    }
    void RegisterRestartFiles(const COPYJOB& /*job*/, const STRING& waiting) override
    {
        if (waiting.Length() > 0)
            calls.push_back("waiting " + std::string(waiting));
    }
    void Completed(bool goOn) override { calls.push_back(goOn ? "completed, go on" : "completed"); }
    void Aborted() override { calls.push_back("aborted"); }
    void Tell(const STRING& caption, const STRING& text) override
    {
        calls.push_back("tell " + std::string(caption) + ": " + std::string(text));
    }
    intptr_t FrameWindow() override { return 11; }
    intptr_t ProgressWindow() override { return 22; }

    std::vector<std::string> calls;
    unsigned long registeredKiB = 0;
    std::deque<bool> retries;
    std::function<void()> beforeRetry;
    bool replace = false;
};

std::vector<std::string> hookCalls;

int SETUPHOOK_CALL RecordOld(int event, const char* text)
{
    hookCalls.push_back("S" + std::to_string(event) + " " + (text ? text : "(null)"));
    return 1;
}
int SETUPHOOK_CALL RecordNew(int event, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6)
{
    std::ostringstream line;
    line << "N" << event << " " << a2 << " " << a3 << " " << a4 << " " << a5 << " " << a6;
    hookCalls.push_back(line.str());
    return 1;
}

class CopyFilesTest : public ::testing::Test {
protected:
    // A missing archive trips assertions: no dialog meanwhile.
    static void SetUpTestSuite() { dialogWasOff = SetNoAssertDialog(true); }
    static void TearDownTestSuite() { SetNoAssertDialog(dialogWasOff); }
    static inline bool dialogWasOff = false;

    void SetUp() override
    {
        savedOld = SetupHook;
        savedNew = NewSetupHook;
        SetupHook = RecordOld;
        NewSetupHook = RecordNew;
        Fresh();
    }
    void TearDown() override
    {
        SetupHook = savedOld;
        NewSetupHook = savedNew;
        RemoveRoot();
    }

    // A new setup folder and destination, configuration and host.
    void Fresh()
    {
        static int counter = 0;
        RemoveRoot();
        root = fs::temp_directory_path() / ("copyfiles_test_" + std::to_string(counter++) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        source = root / "setup";
        dest = root / "dest";
        fs::create_directories(source);
        fs::create_directories(root / "temp");
        config = STRINGARRAY();
        config.Value("AppName") = "Tool";
        config.Value("IniKey") = "ToolKey";
        host = SCRIPTHOST();
        hookCalls.clear();
    }
    void RemoveRoot()
    {
        std::error_code ec;
        if (!root.empty())
            fs::remove_all(root, ec);
    }

    void Archive(const char* name, const std::vector<zipwriter::MEMBER>& members)
    {
        ASSERT_TRUE(zipwriter::Write((source / name).string(), members));
    }
    bool Run(STRING* list = nullptr)
    {
        COPYJOB job{&config, source.string().c_str(), dest.string().c_str(), "2", (root / "temp").string().c_str()};
        return CopyProductFiles(host, job, list);
    }
    std::string Dest(const char* name) { return ReadAll(dest / name); }

    fs::path root, source, dest;
    STRINGARRAY config;
    SCRIPTHOST host;
    SETUPHOOK_PROC savedOld = nullptr;
    NEWSETUPHOOK_PROC savedNew = nullptr;
};

TEST_F(CopyFilesTest, BothArchivesInOrderThenTheListedFiles)
{
    Archive("setup.fil", {{"bin/app.exe", std::string(300, 'a'), true}, {"readme.txt", std::string(100, 'r')}});
    Archive("custom.fil", {{"readme.txt", "custom readme"}, {"custom.ini", "x=1"}});
    WriteAll(source / "extra.dat", "extra");
    config.Value("CopyToDest") = "extra.dat||gone.dat";
    STRING list;
    ASSERT_TRUE(Run(&list));

    EXPECT_EQ(Dest("bin/app.exe"), std::string(300, 'a'));
    EXPECT_EQ(Dest("readme.txt"), "custom readme");   // custom.fil comes second
    EXPECT_EQ(Dest("custom.ini"), "x=1");
    EXPECT_EQ(Dest("extra.dat"), "extra");
    EXPECT_FALSE(fs::exists(dest / "gone.dat"));
    // A copy that failed is recorded all the same; the empty element is skipped.
    const std::string files = "|bin/app.exe|readme.txt|readme.txt|custom.ini|extra.dat|gone.dat";
    EXPECT_EQ(std::string(list), files);
    // The bar follows setup.fil's bytes only (300 + 100); custom.fil leaves it.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"status Copying", "bar 75", "bar 100", "bar 100",
                                                    "register " + files + " in " + dest.string(), "completed"}));
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"N6 0 11 22 0 2", "S7 " + dest.string(), "N7 0 11 22 0 0"}));
    // Defaults the rest of setup relies on.
    EXPECT_EQ(std::string(config.Value("NoCopyComplete")), "0");
    EXPECT_TRUE(config.Value("AskOverwrite").NotNull());
    EXPECT_TRUE(config.Value("ProtectedFiles").NotNull());
}

TEST_F(CopyFilesTest, WithoutCustomArchiveOrIniKeyAndWithNoCopyComplete)
{
    Archive("setup.fil", {{"readme.txt", "r"}});
    config.Value("IniKey") = "";
    config.Value("NoCopyComplete") = "1";
    ASSERT_TRUE(Run());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"status Copying", "bar 100", "bar 100", "completed, go on"}));
}

// An archive that cannot be listed is a failed installation, never an empty
// one: the retry question names the archive, No gives up as for a member.
TEST_F(CopyFilesTest, ArchiveThatCannotBeListedAsksAndNoGivesUp)
{
    const std::string good = zipwriter::Archive({{"readme.txt", "r"}});
    struct CASE {
        const char* what;
        const char* setupFil;    // null: no file
        const char* customFil;   // null: no file
        const char* named;
        const char* before;      // what the host saw before the questions
    } cases[] = {
        {"setup.fil missing", nullptr, nullptr, "setup.fil", nullptr},
        {"setup.fil not a ZIP archive", "not an archive", nullptr, "setup.fil", nullptr},
        {"setup.fil cut short", "", nullptr, "setup.fil", nullptr},
        {"custom.fil damaged", "good", "PK\x03\x04 damaged", "custom.fil", "bar 100"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        if (c.setupFil)
            WriteAll(source / "setup.fil", std::string(c.setupFil) == "good" ? good
                                        : std::string(c.setupFil).empty() ? good.substr(0, good.size() - 10)
                                                                          : c.setupFil);
        if (c.customFil)
            WriteAll(source / "custom.fil", c.customFil);
        config.Value("CopyToDest") = "extra.dat";
        host.retries = {true};   // Yes once, then No
        EXPECT_FALSE(Run());

        std::string question = std::string("retry Setup: ") + c.named + " failed; is Tool running?";
        std::vector<std::string> expected{"status Copying"};
        if (c.before)
            expected.push_back(c.before);
        // Giving up undoes what the step changed, and says so once.
        expected.insert(expected.end(), {question, question, "tell Setup: Tool unchanged", "aborted"});
        EXPECT_EQ(host.calls, expected);
        EXPECT_EQ(hookCalls, (std::vector<std::string>{"N6 0 11 22 0 2"}));
    }
}

TEST_F(CopyFilesTest, ArchiveThatAppearsOnRetryIsInstalled)
{
    host.retries = {true};
    host.beforeRetry = [&] { Archive("setup.fil", {{"readme.txt", "r"}}); };
    STRING list;
    ASSERT_TRUE(Run(&list));
    EXPECT_EQ(Dest("readme.txt"), "r");
    EXPECT_EQ(std::string(list), "|readme.txt");
    EXPECT_EQ(host.calls.at(1), "retry Setup: setup.fil failed; is Tool running?");
    EXPECT_EQ(host.calls.back(), "completed");
}

// The page runs again after Cancel answered "go on" or the close box: a
// finished copy comes back finished, without questions, hooks or a new entry.
TEST_F(CopyFilesTest, FinishedCopyComesBackFinished)
{
    Archive("setup.fil", {{"options.cfg", "shipped"}});
    config.Value("AskOverwrite") = "options.cfg";
    host.replace = true;
    COPYDONE done;
    COPYJOB job{&config, source.string().c_str(), dest.string().c_str(), "0", ""};
    ASSERT_TRUE(RunCopyStep(host, job, done));
    EXPECT_TRUE(done.Finished);
    host.calls.clear();
    hookCalls.clear();
    fs::remove(dest / "options.cfg");   // proof that nothing is extracted again

    for (const char* noCopyComplete : {"0", "1"}) {
        config.Value("NoCopyComplete") = noCopyComplete;
        ASSERT_TRUE(RunCopyStep(host, job, done));
        EXPECT_EQ(host.calls.back(), *noCopyComplete == '1' ? "completed, go on" : "completed");
    }
    EXPECT_EQ(host.calls, (std::vector<std::string>{"bar 100", "completed", "bar 100", "completed, go on"}));
    EXPECT_TRUE(hookCalls.empty());
    EXPECT_FALSE(fs::exists(dest / "options.cfg"));

    // Another destination is another installation (the wizard never offers
    // one after a finished copy, but the step does not rely on that).
    host.calls.clear();
    dest = root / "elsewhere";
    COPYJOB other{&config, source.string().c_str(), dest.string().c_str(), "0", ""};
    ASSERT_TRUE(RunCopyStep(host, other, done));
    EXPECT_EQ(Dest("options.cfg"), "shipped");
    EXPECT_EQ(host.calls.front(), "status Copying");
}

TEST_F(CopyFilesTest, GivingUpLeavesTheStepUnfinished)
{
    COPYDONE done;
    COPYJOB job{&config, source.string().c_str(), dest.string().c_str(), "0", ""};
    EXPECT_FALSE(RunCopyStep(host, job, done));
    EXPECT_FALSE(done.Finished);
    Archive("setup.fil", {{"readme.txt", "r"}});
    ASSERT_TRUE(RunCopyStep(host, job, done));
    EXPECT_EQ(Dest("readme.txt"), "r");
}

TEST_F(CopyFilesTest, RetryUntilTheMemberExtracts)
{
    // A folder where the file belongs: the first attempt fails, the user
    // clears the way and says Yes.
    Archive("setup.fil", {{"a.txt", "a"}, {"b.txt", "b"}});
    fs::create_directories(dest / "b.txt" / "sub");
    host.retries = {true};
    host.beforeRetry = [&] { fs::remove_all(dest / "b.txt"); };
    STRING list;
    ASSERT_TRUE(Run(&list));
    EXPECT_EQ(Dest("b.txt"), "b");
    EXPECT_EQ(std::string(list), "|a.txt|b.txt");
    EXPECT_EQ(host.calls.at(2), "retry Setup: b.txt failed; is Tool running?");
    EXPECT_EQ(host.calls.back(), "completed");
}

// The user says No to the retry question: the step ends without an uninstall
// entry, the end events or Next; what came before the member is undone, and
// the destination it made goes too.
TEST_F(CopyFilesTest, NoToTheRetryQuestionAbortsTheCopy)
{
    struct CASE {
        const char* what;
        zipwriter::MEMBER bad;
        const char* named;
    } cases[] = {
        {"CRC mismatch", {"bad.txt", "evil", true, true}, "bad.txt"},
        {"climbs out", {"../outside.txt", "evil"}, "../outside.txt"},
        {"absolute", {"/abs.txt", "evil"}, "/abs.txt"},
        {"drive", {"C:/drive.txt", "evil"}, "C:/drive.txt"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Archive("setup.fil", {{"first.txt", "1"}, c.bad, {"last.txt", "3"}});
        Archive("custom.fil", {{"custom.txt", "c"}});
        config.Value("CopyToDest") = "extra.dat";
        host.retries = {true};   // Yes once, then No
        EXPECT_FALSE(Run());

        EXPECT_FALSE(fs::exists(dest));
        EXPECT_FALSE(fs::exists(root / "outside.txt"));
        std::string question = std::string("retry Setup: ") + c.named + " failed; is Tool running?";
        EXPECT_EQ(host.calls, (std::vector<std::string>{"status Copying", "bar 16", question, question,
                                                        "tell Setup: Tool unchanged", "aborted"}));
        EXPECT_TRUE(host.entries.empty());
        EXPECT_TRUE(fs::is_empty(root / "temp"));
        EXPECT_EQ(hookCalls, (std::vector<std::string>{"N6 0 11 22 0 2"}));
        EXPECT_FALSE(config.Value("NoCopyComplete").NotNull());
    }
}

TEST_F(CopyFilesTest, ProtectedAndAskedFilesAreKeptButListed)
{
    Archive("setup.fil", {{"user.ini", "shipped"}, {"options.cfg", "shipped"}, {"fresh.ini", "shipped"}});
    fs::create_directories(dest);
    WriteAll(dest / "user.ini", "mine");
    WriteAll(dest / "options.cfg", "mine too");
    config.Value("ProtectedFiles") = "user.ini|fresh.ini";
    config.Value("AskOverwrite") = "options.cfg;your options";
    STRING list;
    ASSERT_TRUE(Run(&list));
    EXPECT_EQ(Dest("user.ini"), "mine");
    EXPECT_EQ(Dest("options.cfg"), "mine too");
    EXPECT_EQ(Dest("fresh.ini"), "shipped");   // protected, but not there yet
    EXPECT_EQ(std::string(list), "|user.ini|options.cfg|fresh.ini");
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "ask Replace: Replace your options?"), host.calls.end());
}

// The uninstall entry's size: each installed name once at its last size (a
// member of custom.fil replaces the product's), a kept file at the size it
// has, a CopyToDest file at its copy's.
TEST_F(CopyFilesTest, InstalledSizeCountsEachFileOnceAsItIsOnDisk)
{
    Archive("setup.fil", {{"big.bin", std::string(3000, 'b')}, {"readme.txt", std::string(1100, 'r')},
                          {"user.ini", "shipped"}});
    Archive("custom.fil", {{"README.TXT", std::string(2000, 'c')}});
    fs::create_directories(dest);
    WriteAll(dest / "user.ini", std::string(5000, 'u'));
    WriteAll(source / "extra.dat", std::string(1500, 'e'));
    config.Value("ProtectedFiles") = "user.ini";
    config.Value("CopyToDest") = "extra.dat";
    ASSERT_TRUE(Run());
    EXPECT_EQ(host.registeredKiB, 12u);   // 3000 + 2000 + 5000 + 1500 bytes
}

// With helpers inflating ahead, the user still sees the archive's order: each
// replace question and the retry question of a damaged member come after the
// bar has moved for exactly the members before it, and a later member's
// question never comes after No. The undone copy leaves the user's files.
TEST_F(CopyFilesTest, HelpersKeepWhatTheUserSeesInArchiveOrder)
{
    std::vector<zipwriter::MEMBER> members;
    for (int i = 0; i < 30; ++i) {
        std::string data;
        for (unsigned k = 0; data.size() < 30000; ++k)
            data += std::to_string(k * 40503u + static_cast<unsigned>(i));
        data.resize(30000);   // equal sizes: the bar's steps are known
        members.push_back({"f" + std::to_string(i) + ".bin", data, true});
    }
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged f16.bin" : "sound");
        Fresh();
        members[16].badCrc = damaged;
        Archive("setup.fil", members);
        fs::create_directories(dest);
        for (const char* kept : {"f5.bin", "f12.bin", "f20.bin"})
            WriteAll(dest / kept, "the user's");
        config.Value("AskOverwrite") = "f5.bin|f12.bin|f20.bin";
        config.Value("ExtractWorkers") = "4";
        host.replace = true;
        EXPECT_EQ(!damaged, Run());

        std::vector<std::string> seen;   // each question with the bar before it
        for (size_t i = 1; i < host.calls.size(); ++i)
            if (host.calls[i].rfind("ask ", 0) == 0 || host.calls[i].rfind("retry ", 0) == 0)
                seen.push_back(host.calls[i - 1] + ", " + host.calls[i]);
        std::vector<std::string> expected = {"bar 16, ask Replace: Replace f5.bin?",
                                             "bar 40, ask Replace: Replace f12.bin?"};
        expected.push_back(damaged ? "bar 53, retry Setup: f16.bin failed; is Tool running?"
                                   : "bar 66, ask Replace: Replace f20.bin?");
        EXPECT_EQ(expected, seen);
        for (size_t i = 0; i < members.size(); ++i) {
            const std::string& name = members[i].name;
            bool users = name == "f5.bin" || name == "f12.bin" || name == "f20.bin";
            if (!damaged) {
                EXPECT_EQ(members[i].data, Dest(name.c_str())) << name;
            } else if (users) {
                EXPECT_EQ("the user's", Dest(name.c_str())) << name;
            } else {
                EXPECT_FALSE(fs::exists(dest / name)) << name;
            }
        }
        EXPECT_FALSE(fs::exists(dest / "~setup-rollback"));
        EXPECT_TRUE(fs::is_empty(root / "temp"));
    }
}

// A copy undone over an earlier installation: replaced files come back, new
// ones go, and files the lists kept (protected, or No to the replace
// question) are never touched; the earlier uninstall entry is as it was.
TEST_F(CopyFilesTest, UndoneCopyLeavesKeptFilesAlone)
{
    Archive("setup.fil", {{"user.ini", "shipped"}, {"options.cfg", "shipped"}, {"readme.txt", "new readme"},
                          {"new/file.txt", "new"}, {"bad.bin", "evil", true, true}});
    fs::create_directories(dest);
    WriteAll(dest / "user.ini", "mine");
    WriteAll(dest / "options.cfg", "mine too");
    WriteAll(dest / "readme.txt", "old readme");
    config.Value("ProtectedFiles") = "user.ini";
    config.Value("AskOverwrite") = "options.cfg";
    host.entries["ToolKey"] = {{"UninstallFiles", 1, "|readme.txt"}};
    EXPECT_FALSE(Run());
    EXPECT_EQ(Dest("user.ini"), "mine");
    EXPECT_EQ(Dest("options.cfg"), "mine too");
    EXPECT_EQ(Dest("readme.txt"), "old readme");
    EXPECT_FALSE(fs::exists(dest / "new"));
    EXPECT_FALSE(fs::exists(dest / "~setup-rollback"));
    EXPECT_EQ(host.entries["ToolKey"].at(0).Data, "|readme.txt");
    EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 3);
}

// A completed copy keeps everything: nothing of the journal is left, the
// entry is the new one, and the next start has nothing to undo.
TEST_F(CopyFilesTest, CompletedCopyLeavesNoJournal)
{
    Archive("setup.fil", {{"readme.txt", "new readme"}, {"new/file.txt", "new"}});
    fs::create_directories(dest);
    WriteAll(dest / "readme.txt", "old readme");
    host.entries["ToolKey"] = {{"UninstallFiles", 1, "|readme.txt"}};
    ASSERT_TRUE(Run());
    EXPECT_EQ(Dest("readme.txt"), "new readme");
    EXPECT_FALSE(fs::exists(dest / "~setup-rollback"));
    EXPECT_TRUE(fs::is_empty(root / "temp"));
    std::vector<std::string> failed;
    EXPECT_FALSE(JOURNAL::Recover(RollbackPointer((root / "temp").string().c_str(), config), "ToolKey", &host, failed));
    EXPECT_EQ(Dest("readme.txt"), "new readme");
}

TEST_F(CopyFilesTest, CopyToDestNeverLeavesTheDestination)
{
    Archive("setup.fil", {{"a.txt", "a"}});
    fs::create_directories(source / "sub");
    WriteAll(source / "sub" / "inner.dat", "inner");
    WriteAll(root / "up.dat", "up");
    dest = root / "dest" / "app";
    fs::create_directories(dest / "sub");
    config.Value("CopyToDest") = "../up.dat|sub\\inner.dat";
    STRING list;
    ASSERT_TRUE(Run(&list));
    EXPECT_FALSE(fs::exists(root / "dest" / "up.dat"));
    EXPECT_EQ(Dest("sub/inner.dat"), "inner");
    EXPECT_EQ(std::string(list), "|a.txt|sub\\inner.dat");
}

TEST_F(CopyFilesTest, ManyMembersMoveTheBarOncePerPercent)
{
    std::vector<zipwriter::MEMBER> members;
    for (int i = 0; i < 1000; ++i)
        members.push_back({"d" + std::to_string(i % 50) + "/file" + std::to_string(i) + ".txt", std::string(20, 'x')});
    Archive("setup.fil", members);
    STRING list;
    ASSERT_TRUE(Run(&list));
    EXPECT_EQ(Dest("d49/file999.txt"), std::string(20, 'x'));
    std::string files(list);
    EXPECT_EQ(std::count(files.begin(), files.end(), '|'), 1000);
    EXPECT_EQ(files.substr(files.size() - 16), "|d49/file999.txt");
    // One bar step per percent (and the final 100), not one per member.
    EXPECT_EQ(std::count_if(host.calls.begin(), host.calls.end(), [](const std::string& c) { return c[0] == 'b'; }),
              102);
}

TEST(CopyPercent, WholePercentRoundedDownAndNoOverflow)
{
    struct {
        unsigned long long done, total;
        int percent;
    } cases[] = {
        {0, 0, 0},
        {5, 0, 0},
        {0, 100, 0},
        {1, 3, 33},
        {2, 3, 66},
        {99, 100, 99},
        {100, 100, 100},
        {150, 100, 100},
        {31457279, 31457280, 99},                  // 30 MB, one byte short
        {15728640, 31457280, 50},
        {ULLONG_MAX / 2, ULLONG_MAX, 49},          // done * 100 would overflow
        {ULLONG_MAX - 1, ULLONG_MAX, 99},
        {ULLONG_MAX / 100 + 1, ULLONG_MAX / 100 + 1, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyPercent(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

} // namespace

// The files a copy would replace: members and CopyToDest files that are there
// as files, in every folder that is there, and nothing below a folder that
// is not.
TEST_F(CopyFilesTest, FilesToReplaceNamesWhatIsThereOnly)
{
    Archive("setup.fil", {{"a.txt", "a"}, {"sub/b.txt", "b"}, {"sub/new.txt", "n"}, {"gone/c.txt", "c"},
                          {"sub/deeper/d.txt", "d"}, {"folder.txt/", ""}});
    Archive("custom.fil", {{"custom.ini", "x=1"}});
    WriteAll(source / "extra.dat", "extra");
    config.Value("CopyToDest") = "extra.dat";
    WriteAll(dest / "a.txt", "old");
    WriteAll(dest / "sub" / "b.txt", "old");
    WriteAll(dest / "custom.ini", "old");
    WriteAll(dest / "extra.dat", "old");
    fs::create_directories(dest / "folder.txt");
    COPYJOB job{&config, source.string().c_str(), dest.string().c_str(), "2", (root / "temp").string().c_str()};
    std::vector<std::string> expected;
    for (const char* name : {"a.txt", "sub/b.txt", "custom.ini", "extra.dat"})
        expected.push_back((dest / name).make_preferred().string());
    EXPECT_EQ(expected, FilesToReplace(host, job));
}
