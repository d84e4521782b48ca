// The removal step without windows: the plan made from the lists of the
// uninstall entry (unsafe fields, protected names, the folders the
// installation made, links, full removal, guarded folders), and the removal
// carried out on real folders through a host that writes down the keys, the
// bar and the hooks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "main.h"
#include "osysfile.h"
#include "removefiles.h"
#include "torvo.h"

namespace fs = std::filesystem;

namespace {

// A step as text: "file dest\a.txt", "folder dest", "userkey Torvo", ...
std::string Describe(const REMOVESTEP& step)
{
    static const char* const kinds[] = {"file",  "folder",       "tree",          "userkey", "machinekey",
                                        "entry", "run",          "waiting",       "file at restart",
                                        "folder at restart"};
    // Kind indexes the table directly, so the ten names must stay in the order of the step kinds'
    // values; the target follows after one space, as in "folder P\docs".
    return std::string(kinds[step.Kind]) + " " + static_cast<const char*>(step.Target);
}

// Plans with PlanRemoval and turns each step into its text, so a whole plan compares as one
// vector; a null data folder reaches PlanRemoval as STRING(nullptr), and the desktop defaults to
// an empty one.
std::vector<std::string> Plan(const REMOVEJOB& job, const REMOVELISTS& lists, bool startmenuExists = false,
                              const char* desktop = "", const char* dataDir = nullptr)
{
    std::vector<std::string> described;
    for (const REMOVESTEP& step : PlanRemoval(job, lists, startmenuExists, STRING(desktop), STRING(dataDir)))
        described.push_back(Describe(step));
    return described;
}

// Only the key name, installation folder and full-removal flag are set; the other REMOVEJOB fields
// keep their defaults, so PerUser, ConfineTo, InUse and Restart play no part unless a test sets
// them.
REMOVEJOB Job(const char* dir, bool everything = false, const char* key = "Tool")
{
    REMOVEJOB job;
    job.KeyName = key;
    job.InstallDir = dir;
    job.Everything = everything;
    return job;
}

REMOVELISTS Files(const char* files, const char* protect = "")
{
    REMOVELISTS lists;
    lists.Files = files;
    lists.Protect = protect;
    return lists;
}

// In these tests the last two steps of every plan are the uninstall entry and the Run value of the
// key name "Tool".
const std::vector<std::string> EntryAndRun = {"entry Tool", "run Tool"};

// Appends the tail to the expected steps, by default the entry and Run steps that end each plan.
std::vector<std::string> With(std::vector<std::string> steps, const std::vector<std::string>& tail = EntryAndRun)
{
    steps.insert(steps.end(), tail.begin(), tail.end());
    return steps;
}

} // namespace

// Traced: files come first in list order with "/" turned to "\"; then the folders of those files,
// deepest first (docs\deep\x, docs\deep, then sub and docs at depth one); the installation folder
// comes last.
TEST(RemovePlan, InstalledFilesThenTheirFoldersDeepestFirstThenTheInstallationFolder)
{
    // An empty first field deletes nothing; "docs/" is a folder the archive made.
    EXPECT_EQ(Plan(Job("P"), Files("|a.txt|sub\\b.dll|docs/|docs/deep/x/y.txt|docs/c.txt")),
              With({"file P\\a.txt", "file P\\sub\\b.dll", "file P\\docs\\deep\\x\\y.txt", "file P\\docs\\c.txt",
                    "folder P\\docs\\deep\\x", "folder P\\docs\\deep", "folder P\\sub", "folder P\\docs",
                    "folder P"}));
}

TEST(RemovePlan, ProtectedNamesStayInEveryFolder)
{
    // The match ignores case (b.dll keeps sub\B.DLL) and ignores the folder; sub is still planned,
    // since its file was listed.
    EXPECT_EQ(Plan(Job("P"), Files("|b.dll|sub/B.DLL|c.txt", "x.ini|b.dll")),
              With({"file P\\c.txt", "folder P\\sub", "folder P"}));
    // Full removal takes them anyway, with the tree.
    EXPECT_EQ(Plan(Job("P", true), Files("|b.dll", "b.dll")),
              With({"folder P", "tree P", "userkey Torvo", "machinekey Torvo"}));
}

// Each unsafe field, behind an empty first field, leaves only the installation folder in the plan,
// so nothing outside it, no stream, no device name, is deleted.
TEST(RemovePlan, FieldsThatLeaveTheInstallationFolderAreNeverDeleted)
{
    const char* unsafe[] = {"..\\x.txt", "../x.txt", "a/../../x.txt", "C:\\x.txt", "C:x.txt", "\\x.txt", "/x.txt",
                            "\\\\server\\share\\x.txt", "a\\..\\..\\..\\x.txt", ".. \\x.txt", "...\\x.txt",
                            "a.txt:stream", "nul", "sub\\con.txt"};
    for (const char* field : unsafe) {
        SCOPED_TRACE(field);
        EXPECT_FALSE(IsSafeListField(STRING(field)));
        EXPECT_EQ(Plan(Job("P"), Files((std::string("|") + field).c_str())), With({"folder P"}));
    }
    // Dots inside a name, "." as a path part and a trailing slash for a folder are still accepted.
    for (const char* field : {"a.txt", "sub\\b.dll", "sub/./b.dll", "a..b.txt", "docs/"})
        EXPECT_TRUE(IsSafeListField(STRING(field))) << field;
}

// Program group names give both a .LNK and a .URL step; the empty name and the two that leave the
// group are skipped, and the group follows its links.
TEST(RemovePlan, LinksInTheProgramGroupAndOnlyShellLinksOnTheDesktop)
{
    REMOVELISTS lists;
    lists.Startmenu = "G";
    lists.StartmenuFiles = "Tool|Home||..\\Other|C:x";
    lists.DesktopFiles = "Tool|sub\\Deep";
    // Only names without a folder part are taken on the desktop, and only as .LNK, so "sub\Deep"
    // gives no step.
    EXPECT_EQ(Plan(Job(""), lists, true, "D"),
              With({"file G\\Tool.LNK", "file G\\Tool.URL", "file G\\Home.LNK", "file G\\Home.URL", "folder G",
                    "file D\\Tool.LNK"}));
    // A program group that is not there; a desktop that is not known.
    EXPECT_EQ(Plan(Job(""), lists, false, ""), EntryAndRun);
}

// With full removal and a data folder, the plan is: installation folder, its tree, the data tree,
// then the vendor keys for the current user and the machine.
TEST(RemovePlan, EverythingAddsTheTreesAndTheVendorKeys)
{
    // The vendor key name is picked from the key name; an empty data folder adds no tree step.
    EXPECT_EQ(Plan(Job("P", true), Files(""), false, "", "Data"),
              With({"folder P", "tree P", "tree Data", "userkey Torvo", "machinekey Torvo"}));
    // The partner's products keep their keys under its own vendor name.
    EXPECT_EQ(Plan(Job("P", true, "quillGATE Pro"), Files(""), false, "", ""),
              (std::vector<std::string>{"folder P", "tree P", "userkey Ovrin", "machinekey Ovrin",
                                        "entry quillGATE Pro", "run quillGATE Pro"}));
    // Index 2 is the first key step, after the folder and tree of P; the name only containing the
    // other product's name still gets the default vendor.
    EXPECT_EQ(Plan(Job("P", true, "MyQuillgate"), Files(""), false, "", "")[2], "userkey Torvo");
}

TEST(RemovePlan, GuardedFoldersAreNeverRemovedNorDeleted)
{
    // An installation folder or data folder that is a root or a folder of the
    // system: the listed files go, the folders stay, nothing is deleted as a tree.
#ifdef _WIN32
    const char* root = "C:\\";
#else
    const char* root = "/";
#endif
    // With the root as both installation and data folder, only the listed file, the keys and the
    // entry steps remain.
    EXPECT_EQ(Plan(Job(root, true), Files("|a.txt"), false, "", root),
              With({std::string("file ") + root + "a.txt", "userkey Torvo", "machinekey Torvo"}));
}

// The percentages are truncated: 2 of 3 is 66, not 67, and 999 of 1000 is 99, so 100 appears only
// once every step is done; zero steps also reports 100.
TEST(RemovePlan, PercentReachesHundredOnlyWithTheLastStep)
{
    EXPECT_EQ(RemovePercent(0, 3), 0);
    EXPECT_EQ(RemovePercent(1, 3), 33);
    EXPECT_EQ(RemovePercent(2, 3), 66);
    EXPECT_EQ(RemovePercent(3, 3), 100);
    EXPECT_EQ(RemovePercent(999, 1000), 99);
    EXPECT_EQ(RemovePercent(1, 1), 100);
    EXPECT_EQ(RemovePercent(0, 0), 100);
}

namespace {

// Plan paths use "\"; off Windows they are turned to "/" so std::filesystem finds the real files,
// and a null STRING becomes an empty path.
fs::path Native(const STRING& path)
{
    std::string text(path.NotNull() ? static_cast<const char*>(path) : "");
#ifndef _WIN32
    for (char& c : text)
        if (c == '\\') c = '/';
#endif
    return fs::path(text);
}

// The hooks are plain function pointers with no context, so their calls go to this global, cleared
// in each SetUp.
std::vector<std::string> hookCalls;

// Records the event and only whether text was given, so the expected lists need not know the text.
int SETUPHOOK_CALL RecordOld(int event, const char* text)
{
    hookCalls.push_back("S" + std::to_string(event) + " " + (text ? "text" : "(null)"));
    return 1;
}
// Records all five arguments; the tests expect the host's frame and progress window values 11 and
// 22 among them.
int SETUPHOOK_CALL RecordNew(int event, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6)
{
    std::ostringstream line;
    line << "N" << event << " " << a2 << " " << a3 << " " << a4 << " " << a5 << " " << a6;
    hookCalls.push_back(line.str());
    return 1;
}

// Real folders for the files; the registry as a table of values and a record
// of what was deleted; the windows as a record of calls.
class FOLDERHOST : public REMOVEHOST {
public:
    // Returns a null STRING for a name the test did not put in entry, which the tests treat as an
    // empty list.
    STRING EntryValue(const char* name) override
    {
        auto found = entry.find(name);
        return found == entry.end() ? STRING() : STRING(found->second.c_str());
    }
    // An empty dataDir means no data folder at all (null), not an empty path.
    STRING DataDirectory() override { return dataDir.empty() ? STRING() : STRING(dataDir.c_str()); }
    STRING UserProfile() override { return STRING(profile.c_str()); }
    STRING DesktopFolder() override { return STRING(desktop.c_str()); }
    bool IsDirectory(const STRING& path) override { return fs::is_directory(Native(path)); }
    // A file that is not there counts as deleted, so a listed file that never existed is not
    // reported as left behind; a name in stuck, or a path that is not a regular file, fails
    // without touching it.
    bool DeleteOneFile(const STRING& path) override
    {
        std::error_code ec;
        if (!fs::exists(Native(path)))
            return true;
        return !stuck.count(Native(path).filename().string()) && fs::is_regular_file(Native(path)) &&
               fs::remove(Native(path), ec);
    }
    // Fails on a folder that still holds anything, as the user's own files keep their folders.
    bool RemoveEmptyFolder(const STRING& path) override
    {
        std::error_code ec;
        return fs::is_directory(Native(path)) && fs::is_empty(Native(path)) && fs::remove(Native(path), ec);
    }
    // The real tree deletion runs on the temporary folders, so full removal is checked on disk.
    void DeleteTree(const STRING& path) override { OSYS::DeleteTree(path, "*.*", true); }
    bool DeleteVendorKey(bool currentUser, const char* vendor, const STRING& key) override
    {
        calls.push_back(std::string(currentUser ? "HKCU " : "HKLM ") + vendor + "\\" + static_cast<const char*>(key));
        return true;
    }
    bool DeleteUninstallEntry(const STRING& key) override
    {
        calls.push_back(std::string("entry ") + static_cast<const char*>(key));
        // With entryStuck the entry is recorded as tried but reported as failed.
        return !entryStuck;
    }
    bool DeleteRunValue(const STRING& key) override
    {
        calls.push_back(std::string("run ") + static_cast<const char*>(key));
        return true;
    }
    void SetProgress(int percent) override { calls.push_back("bar " + std::to_string(percent)); }
    void Finished(bool everything) override { calls.push_back(everything ? "finished everything" : "finished"); }
    void Stopped() override { calls.push_back("stopped"); }
    intptr_t FrameWindow() override { return 11; }
    intptr_t ProgressWindow() override { return 22; }

    std::map<std::string, std::string> entry;
    std::set<std::string> stuck;   // file names that will not go (in use, say)
    bool entryStuck = false;
    std::string dataDir, desktop, profile;
    std::vector<std::string> calls;
};

class RemoveProductTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The removal calls the global hooks; they are saved here and restored in TearDown so
        // other tests see them unchanged.
        savedOld = SetupHook;
        savedNew = NewSetupHook;
        SetupHook = RecordOld;
        NewSetupHook = RecordNew;
        hookCalls.clear();
        // One folder per test name; leftovers from an earlier run are removed first so each test
        // starts from an empty dest.
        root = fs::temp_directory_path() /
               ("removefiles_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        dest = root / "dest";
        fs::create_directories(dest);
        host.desktop = (root / "desktop").string();
        // The profile is the test root, so a data folder under root passes the profile check and a
        // sibling folder does not.
        host.profile = root.string();
        fs::create_directories(host.desktop);
    }
    void TearDown() override
    {
        SetupHook = savedOld;
        NewSetupHook = savedNew;
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void Make(const fs::path& file)
    {
        // Creates the missing folders first; the file gets one byte of content.
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    REMOVEJOB JobFor(bool everything)
    {
        REMOVEJOB job;
        job.KeyName = "Tool";
        job.InstallDir = dest.string().c_str();
        job.Everything = everything;
        return job;
    }
    // The bar positions in the order they were shown.
    std::vector<int> Bar()
    {
        // Keeps only the "bar N" calls, in order, and reads the number after the four-character
        // prefix.
        std::vector<int> positions;
        for (const std::string& call : host.calls)
            if (call.compare(0, 4, "bar ") == 0)
                positions.push_back(std::stoi(call.substr(4)));
        return positions;
    }

    FOLDERHOST host;
    fs::path root, dest;
    SETUPHOOK_PROC savedOld;
    NEWSETUPHOOK_PROC savedNew;
};

} // namespace

TEST_F(RemoveProductTest, InstalledFilesGoProtectedAndOwnFilesStayWithTheirFolders)
{
    for (const char* file : {"a.txt", "bin/tool.exe", "bin/tool.ini", "docs/deep/x.txt", "data/mine.txt"})
        Make(dest / file);
    fs::create_directories(dest / "empty");
    Make(root / "outside.txt");
    Make(fs::path(host.desktop) / "Tool.LNK");
    Make(fs::path(host.desktop) / "Tool.URL");
    // "docs/", "empty/" and "data/" name folders the installation made; data also holds the user's
    // mine.txt, and "../outside.txt" points outside dest.
    host.entry = {{"UninstallFiles", "|a.txt|bin/tool.exe|bin/tool.ini|docs/|docs/deep/x.txt|empty/|data/|../outside.txt"},
                  {"UninstallProtect", "tool.ini"},
                  {"UninstallDesktopFiles", "Tool"}};

    RemoveProduct(host, JobFor(false));

    EXPECT_FALSE(fs::exists(dest / "a.txt"));
    EXPECT_FALSE(fs::exists(dest / "bin/tool.exe"));
    EXPECT_TRUE(fs::exists(dest / "bin/tool.ini"));        // protected, and its folder with it
    EXPECT_FALSE(fs::exists(dest / "docs"));               // emptied folders go, deepest first
    EXPECT_FALSE(fs::exists(dest / "empty"));
    EXPECT_TRUE(fs::exists(dest / "data/mine.txt"));       // the user's own file
    EXPECT_TRUE(fs::exists(root / "outside.txt"));         // ".." never leaves the folder
    // dest stays because bin keeps the protected tool.ini and data keeps the user's file.
    EXPECT_TRUE(fs::exists(dest));
    EXPECT_FALSE(fs::exists(fs::path(host.desktop) / "Tool.LNK"));
    EXPECT_TRUE(fs::exists(fs::path(host.desktop) / "Tool.URL"));
    EXPECT_EQ(host.calls.back(), "finished");
    // One hook call comes before the removal and one after, with two more in between; the event
    // numbers are what RemoveProduct passes.
    EXPECT_EQ(hookCalls, (std::vector<std::string>{"N8 0 11 22 0 0", "S2 text", "S3 (null)", "N9 0 11 22 0 0"}));
}

TEST_F(RemoveProductTest, EmptiedInstallationFolderIsRemovedAndTheBarEndsAfterTheKeys)
{
    Make(dest / "a.txt");
    Make(dest / "sub/b.dll");
    host.entry = {{"UninstallFiles", "|a.txt|sub/b.dll"}};

    // The returned count is the number of steps carried out.
    size_t steps = RemoveProduct(host, JobFor(false));

    EXPECT_FALSE(fs::exists(dest));
    // Every step moved the bar; 100 came after the Run value and before the end.
    std::vector<int> bar = Bar();
    ASSERT_GE(bar.size(), 2u);
    EXPECT_EQ(bar.front(), 0);
    EXPECT_EQ(bar.back(), 100);
    for (size_t i = 1; i < bar.size(); ++i)
        EXPECT_LT(bar[i - 1], bar[i]);
    EXPECT_EQ(steps, 6u);   // 2 files, 2 folders, entry, Run value
    size_t n = host.calls.size();
    // Traced: with six steps the bar reads 5*100/6 = 83 after the fifth (the entry) and 100 only
    // after the Run value, just before "finished".
    EXPECT_EQ(std::vector<std::string>(host.calls.begin() + (n - 5), host.calls.end()),
              (std::vector<std::string>{"entry Tool", "bar 83", "run Tool", "bar 100", "finished"}));
}

TEST_F(RemoveProductTest, EverythingDeletesTheTreeTheDataFolderAndTheKeys)
{
    Make(dest / "a.txt");
    Make(dest / "user/own.doc");
    Make(dest / "tool.ini");
    fs::path data = root / "appdata";
    Make(data / "profile/settings.cfg");
    host.dataDir = data.string();
    host.entry = {{"UninstallFiles", "|a.txt|tool.ini"}, {"UninstallProtect", "tool.ini"}};

    // Full removal takes the whole tree, with the user's file and the protected tool.ini, and the
    // data folder, since it lies under the profile.
    RemoveProduct(host, JobFor(true));

    EXPECT_FALSE(fs::exists(dest));
    EXPECT_FALSE(fs::exists(data));
    EXPECT_TRUE(fs::exists(root));
    std::vector<std::string> keys;
    for (const std::string& call : host.calls)
        if (call.compare(0, 4, "bar ") != 0)
            keys.push_back(call);
    // Without the bar calls, the user key comes before the machine key, then the entry and Run
    // value, and the finish call tells full removal apart.
    EXPECT_EQ(keys, (std::vector<std::string>{"HKCU Torvo\\Tool", "HKLM Torvo\\Tool", "entry Tool", "run Tool",
                                              "finished everything"}));
    // The last hook argument is 1 here and 0 in the test without full removal.
    EXPECT_EQ(hookCalls.front(), "N8 0 11 22 0 1");
}

// ApplicationDataDir is written by any program of the user; the removal may
// run elevated. Outside the user's profile the named folder stays.
TEST_F(RemoveProductTest, DataFolderOnlyBelowTheUsersProfile)
{
    // Both folders sit next to the profile root, so the prefix case shares its start with the
    // profile path without being inside it.
    fs::path other = root.parent_path() / (root.filename().string() + "_OtherVendor");
    fs::path profileSibling = root.parent_path() / (root.filename().string() + "2");
    struct {
        std::string name;
        fs::path dataDir;
        fs::path keep;   // must still be there afterwards
    } cases[] = {
        {"another vendor's folder", other, other / "app.exe"},
        {"a name that only starts like the profile", profileSibling, profileSibling / "x"},
        {"the profile itself", root, root / "desktop" / "mine.txt"},
        {"climbing out of the profile", root / "appdata" / ".." / ".." / other.filename(), other / "app.exe"},
    };
    // Each pass is a full removal that deletes dest, so dest and its file are made again for the
    // next case.
    for (auto& c : cases) {
        Make(c.keep);
        Make(dest / "a.txt");
        host.dataDir = c.dataDir.string();
        RemoveProduct(host, JobFor(true));
        EXPECT_TRUE(fs::exists(c.keep)) << c.name;
        fs::create_directories(dest);
    }
    std::error_code ec;
    fs::remove_all(other, ec);
    fs::remove_all(profileSibling, ec);

    // A null data folder or an empty profile gives a null result, so no data tree is planned.
    EXPECT_FALSE(AcceptedDataDirectory(STRING(), STRING(root.string().c_str())).NotNull());
    EXPECT_FALSE(AcceptedDataDirectory(STRING((root / "appdata").string().c_str()), STRING("")).NotNull());
    std::string below = (root / "appdata" / "Tool").string();
    STRING accepted = AcceptedDataDirectory(STRING(below.c_str()), STRING(root.string().c_str()));
    ASSERT_TRUE(accepted.NotNull());
    // An accepted folder comes back as it was given.
    EXPECT_EQ(below, std::string(accepted));
}

TEST_F(RemoveProductTest, MissingValuesAreEmptyLists)
{
    Make(dest / "a.txt");
    // Without any uninstall values the lists are empty: the file stays and the removal still
    // finishes normally.
    RemoveProduct(host, JobFor(false));
    EXPECT_TRUE(fs::exists(dest / "a.txt"));
    EXPECT_EQ(host.calls.back(), "finished");
}

TEST_F(RemoveProductTest, WhatStaysBehindIsReportedButNotWhatWasNeverThere)
{
    Make(dest / "a.txt");
    Make(dest / "bin/busy.dll");
    Make(dest / "bin/mine.txt");   // keeps bin: the user's, not a failure
    Make(fs::path(host.desktop) / "Tool.LNK");
    // gone.txt and the Gone link were never made; bin keeps mine.txt; the group folder is emptied
    // by its one link.
    host.entry = {{"UninstallFiles", "|a.txt|gone.txt|bin/busy.dll"},
                  {"UninstallStartmenu", (root / "group").string()},
                  {"UninstallStartmenuFiles", "Tool"},
                  {"UninstallDesktopFiles", "Tool|Gone"}};
    fs::create_directories(root / "group");
    Make(root / "group/Tool.LNK");

    std::vector<STRING> left;
    // Neither what was never there nor a folder kept by the user's file lands in left, and the
    // emptied group is removed.
    RemoveProduct(host, JobFor(false), &left);
    EXPECT_TRUE(left.empty()) << static_cast<const char*>(left.front());
    EXPECT_FALSE(fs::exists(root / "group"));

    Make(dest / "a.txt");
    Make(dest / "bin/busy.dll");
    host.stuck = {"busy.dll"};
    host.entryStuck = true;
    // The held file and the failing entry are reported, the file by its full path and the entry by
    // its key name.
    RemoveProduct(host, JobFor(false), &left);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(Native(left[0]), dest / "bin" / "busy.dll");
    EXPECT_STREQ(left[1], "Tool");
    EXPECT_FALSE(fs::exists(dest / "a.txt"));   // the walk goes on past a failure

    // Failures of these step kinds are never reported in left.
    for (REMOVEKIND kind : {REMOVE_FOLDER, REMOVE_TREE, REMOVE_USERKEY, REMOVE_MACHINEKEY, REMOVE_RUNVALUE})
        EXPECT_FALSE(StepLeavesProduct(kind)) << kind;
}

TEST(RemovePlan, PerUserEntryKeepsTheMachineKeyAndStaysInsideItsConfinement)
{
    REMOVEJOB job = Job("P", true);
    job.PerUser = true;
    // For a per-user entry the machine key step is dropped; the user key stays.
    EXPECT_EQ(Plan(job, Files(""), false, "", "Data"), With({"folder P", "tree P", "tree Data", "userkey Torvo"}));

    // Confined to a profile folder: what the entry names outside it stays,
    // also when reached through a link inside the profile.
    fs::path base = fs::temp_directory_path() / ("confine_" + std::to_string(std::random_device()()));
    fs::create_directories(base / "profile" / "app");
    fs::create_directories(base / "elsewhere");
    std::error_code linked;
    fs::create_directory_symlink(base / "elsewhere", base / "profile" / "link", linked);
    std::string profile = (base / "profile").string(), app = (base / "profile" / "app").string();
    std::string elsewhere = (base / "elsewhere").string(), link = (base / "profile" / "link").string();

    REMOVEJOB inside = Job(app.c_str(), true);
    inside.PerUser = true;
    inside.ConfineTo = profile.c_str();
    REMOVELISTS lists = Files("|a.txt");
    lists.Startmenu = elsewhere.c_str();
    lists.StartmenuFiles = "Tool";
    // The program group, the desktop reached through the link and the data folder all lie outside
    // the profile, so only the steps inside app remain.
    EXPECT_EQ(Plan(inside, lists, true, link.c_str(), elsewhere.c_str()),
              With({"file " + app + "\\a.txt", "folder " + app, "tree " + app, "userkey Torvo"}));

    // Runs only when the link was made; an installation folder reached through it yields no file,
    // folder or tree step, only the keys and entry steps.
    if (!linked) {
        REMOVEJOB through = Job(link.c_str(), true);
        through.ConfineTo = profile.c_str();
        EXPECT_EQ(Plan(through, Files("|a.txt"), false, "", nullptr), With({"userkey Torvo", "machinekey Torvo"}));
    }
    fs::remove_all(base);
}

TEST(RemovePlan, WaitingVersionsGoFirstAndHeldFilesWaitWithTheirFolders)
{
    REMOVELISTS lists = Files("|bin/app.exe|bin/tool.dll|readme.txt");
    // Each field pairs a file with its waiting version after ";"; the pair whose second part
    // leaves P and the field without ";" give no step.
    lists.Restart = "|bin/app.exe;bin/app.exe.~setup1|evil;../outside|bad";
    std::vector<REMOVESTEP> plan = PlanRemoval(Job("P"), lists, false, STRING(""), STRING());
    // The held path matches the planned one although case differs ("p", "BIN"); the held file and
    // every folder above it become restart steps.
    DeferHeldFiles(plan, {"p\\BIN\\app.exe"});
    std::vector<std::string> described;
    for (const REMOVESTEP& step : plan)
        described.push_back(Describe(step));
    EXPECT_EQ(described, With({"waiting P\\bin\\app.exe.~setup1", "file at restart P\\bin\\app.exe",
                               "file P\\bin\\tool.dll", "file P\\readme.txt", "folder at restart P\\bin",
                               "folder at restart P"}));
    // Only plain file steps are listed, not waiting or restart ones.
    EXPECT_EQ(FilesToRemove(plan), (std::vector<std::string>{"P\\bin\\tool.dll", "P\\readme.txt"}));
}

namespace {

// One held file; the answer from the test.
class HELDFILE : public INUSEHOST, public RESTARTQUEUE {
public:
    // A path is held when it ends with held and is longer; one program, Tool.exe with the number
    // 7, is always reported.
    INUSEREPORT FindHeldFiles(const std::vector<std::string>& paths) override
    {
        INUSEREPORT report;
        for (const std::string& path : paths)
            if (path.size() > held.size() && path.compare(path.size() - held.size(), held.size(), held) == 0)
                report.Held.push_back(path);
        report.Programs.push_back({"Tool.exe", 7});
        return report;
    }
    INUSEANSWER AskFilesInUse(const STRING& /*caption*/, const STRING& question) override
    {
        asked.push_back(std::string(question));
        return answer;
    }
    // Closing the holders always fails, so the question to the user decides.
    bool CloseHolders() override { return false; }
    // Queued operations are recorded as "from>to", and a delete at restart as "path>".
    bool ReplaceAtRestart(const std::string& from, const std::string& to) override
    {
        ops.push_back(from + ">" + to);
        return true;
    }
    bool DeleteAtRestart(const std::string& path) override
    {
        ops.push_back(path + ">");
        return true;
    }
    bool Withdraw(const std::string& path) override
    {
        withdrawn.push_back(path);
        return true;
    }
    std::string held;
    INUSEANSWER answer = INUSE_NOANSWER;
    std::vector<std::string> asked, ops, withdrawn;
};

} // namespace

TEST_F(RemoveProductTest, HeldFilesWaitForTheRestartOrTheUserCancels)
{
    // The same setup runs once for each answer; calls and files are made again for each pass.
    for (INUSEANSWER answer : {INUSE_ANSWER_RESTART, INUSE_ANSWER_CANCEL}) {
        host.calls.clear();
        for (const char* file : {"bin/tool.exe", "bin/tool.dll", "bin/tool.exe.~setup1", "readme.txt"})
            Make(dest / file);
        host.entry = {{"UninstallFiles", "|bin/tool.exe|bin/tool.dll|readme.txt"},
                      {"UninstallRestart", "|bin/tool.exe;bin/tool.exe.~setup1"}};
        HELDFILE inUse;
        inUse.held = "\\tool.exe";
        inUse.answer = answer;
        REMOVEJOB job = JobFor(false);
        job.InUse = &inUse;
        job.Restart = &inUse;
        // The texts are caption, question and the values for $PROGRAM and the last slot; $PROGRAMS
        // is filled from the held programs, giving "Tool.exe hold files of Tool".
        job.InUseTexts = {"Remove", "$PROGRAMS hold files of $PROGRAM", "Tool", "?"};

        size_t steps = RemoveProduct(host, job);

        ASSERT_EQ(inUse.asked, std::vector<std::string>{"Tool.exe hold files of Tool"});
        EXPECT_TRUE(fs::exists(dest / "bin/tool.exe"));
        // On cancel nothing was done: no steps, no bar, only "stopped", and nothing queued.
        if (answer == INUSE_ANSWER_CANCEL) {
            EXPECT_EQ(steps, 0u);
            EXPECT_EQ(host.calls, std::vector<std::string>{"stopped"});
            EXPECT_TRUE(fs::exists(dest / "readme.txt"));
            EXPECT_TRUE(inUse.ops.empty());
            continue;
        }
        // The plan's paths use "\" even off Windows, so the expected folder is built the same way.
        std::string bin = dest.string() + "\\bin";
        EXPECT_FALSE(fs::exists(dest / "readme.txt"));
        EXPECT_FALSE(fs::exists(dest / "bin/tool.dll"));
        // The version that waited for the restart goes now, its rename with it.
        EXPECT_FALSE(fs::exists(dest / "bin/tool.exe.~setup1"));
        ASSERT_EQ(inUse.withdrawn.size(), 1u);
        EXPECT_NE(inUse.withdrawn[0].find("tool.exe.~setup1"), std::string::npos);
        // The held file, then its folder, then the installation folder are queued for deletion at
        // restart, in that order.
        ASSERT_EQ(inUse.ops.size(), 3u);
        EXPECT_NE(inUse.ops[0].find("tool.exe>"), std::string::npos);
        EXPECT_EQ(inUse.ops[1], bin + ">");
        EXPECT_EQ(inUse.ops[2], dest.string() + ">");
        EXPECT_TRUE(RestartNeeded());
        EXPECT_EQ(host.calls.back(), "finished");
    }
}
