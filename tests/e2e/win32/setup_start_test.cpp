// setup.exe started as a user would, from a setup folder in TEMP: the language
// library and its fallbacks, the command line and commandline.ini, the trace
// log, the job chosen, and the hook library SETUPHOOK.DLL.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "testpaths.h"
#include "uidriver.h"
#include "filebytes.h"

namespace fs = std::filesystem;

namespace {

const int RunTimeout = 30000;

// Every text appears in the log, each after the one before.
testing::AssertionResult InOrder(const std::string& log, std::initializer_list<std::string> texts)
{
    size_t at = 0;
    for (const std::string& text : texts) {
        size_t found = log.find(text, at);
        if (found == std::string::npos)
            return testing::AssertionFailure() << "missing (in this order): " << text << "\n--- log ---\n" << log;
        at = found + text.size();
    }
    return testing::AssertionSuccess();
}

std::string Built(const std::string& rel) { return testpaths::Binary(rel); }

// A fresh folder below TEMP that receives copies of the built program and
// whatever a test puts beside it; removed afterwards.
class SetupFolder {
public:
    explicit SetupFolder(const std::string& name)
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        root = fs::path(temp) / ("setup_e2e_" + std::to_string(GetCurrentProcessId())) / name;
        std::error_code ignored;
        fs::remove_all(root, ignored);
        fs::create_directories(root);
    }
    ~SetupFolder()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    std::string Path(const std::string& rel = "") const { return rel.empty() ? root.string() : (root / rel).string(); }
    void Add(const std::string& built, const std::string& as)
    {
        fs::create_directories((root / as).parent_path());
        fs::copy_file(Built(built), root / as, fs::copy_options::overwrite_existing);
    }
    void AddProgram(const std::string& subfolder = "")
    {
        Add("setup/setup.exe", subfolder.empty() ? "setup.exe" : subfolder + "\\setup.exe");
    }
    void AddLanguages(std::initializer_list<const char*> languages, const std::string& subfolder = "")
    {
        for (const char* language : languages) {
            std::string file = std::string("setup") + language + ".dll";
            Add("setup/" + file, subfolder.empty() ? file : subfolder + "\\" + file);
        }
    }
    void Write(const std::string& rel, const std::string& text) const
    {
        std::ofstream(root / rel, std::ios::binary) << text;
    }
    std::string Read(const std::string& rel) const { return ReadAll(root / rel); }
    bool Has(const std::string& rel) const { return fs::exists(root / rel); }

    fs::path root;
};

// Starts setup.exe of the folder with the arguments from the parent of the
// folder as current directory, so that a program that does not move to its
// own folder would be noticed.
bool Start(uidriver::Process& process, const SetupFolder& folder, const std::string& arguments,
           const std::string& exe = "setup.exe")
{
    std::string commandLine = "\"" + folder.Path(exe) + "\" " + arguments;
    return process.Start(commandLine, folder.root.parent_path().string());
}

// A message box setup showed: its caption and text.
struct SHOWNBOX {
    std::string caption, text;
};

// Runs setup.exe to its end and returns its exit code (0xFFFFFFFF when it did
// not end in time). Message boxes are answered as a cautious user would: No
// where there is a No, else OK; what they said goes to boxes.
// Exit code of a setup.exe whose failed check was answered No.
const DWORD NoToACheck = 3;

DWORD RunSetup(const SetupFolder& folder, const std::string& arguments, const std::string& exe = "setup.exe",
               std::vector<SHOWNBOX>* boxes = nullptr)
{
    uidriver::Process process;
    if (!Start(process, folder, arguments, exe)) {
        ADD_FAILURE() << uidriver::LastError();
        return 0xFFFFFFFF;
    }
    uidriver::WindowQuery query;
    query.processId = process.Id();
    DWORD started = GetTickCount();
    for (;;) {
        DWORD exitCode = 0xFFFFFFFF;
        if (process.Wait(&exitCode, 100))
            return exitCode;
        if (HWND box = uidriver::FindMessageBox(query)) {
            if (boxes != nullptr)
                boxes->push_back({uidriver::Text(box), uidriver::MessageBoxText(box)});
            uidriver::AnswerMessageBox(box, GetDlgItem(box, IDNO) != nullptr ? "no" : "ok");
            uidriver::WaitForWindowGone(box, 5000);
        }
        if (GetTickCount() - started > static_cast<DWORD>(RunTimeout)) {
            ADD_FAILURE() << "setup.exe " << arguments << " did not end within " << RunTimeout << " ms";
            process.Kill();
            return 0xFFFFFFFF;
        }
    }
}

} // namespace

TEST(SetupStart, NoLanguageLibraryShowsTheMissingEnglishOneAndEnds99)
{
    SetupFolder folder("nolanguage");
    folder.AddProgram();
    std::vector<SHOWNBOX> boxes;
    EXPECT_EQ(RunSetup(folder, "/LOGIT /LANG:GER", "setup.exe", &boxes), 99u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Torvo Application");
    EXPECT_EQ(boxes[0].text, "DLL not found:\r" + folder.Path("setupenglish.dll"));
    EXPECT_TRUE(InOrder(folder.Read("logit.log"), {"setupgerman.dll failed", "setupenglish.dll failed"}));
    EXPECT_EQ(folder.Read("logit.log").find("SETUP::Driver job"), std::string::npos);
}

TEST(SetupStart, LanguageChoiceAndEnglishFallback)
{
    const struct {
        const char* arguments;
        std::initializer_list<const char*> present;
        const char* loaded;
        int language;
    } cases[] = {
        {"/LANG:FRENCH", {"english", "german", "french", "hungarian"}, "setupfrench.dll", 12},
        {"/LANG:FRENCH", {"english", "german"}, "setupenglish.dll", 9},   // French missing
        {"-lang 14", {"english", "hungarian"}, "setuphungarian.dll", 14},
        {"/LANG:7", {"english", "german"}, "setupgerman.dll", 7},
        {"/LANG:ENGLISH", {"english", "german"}, "setupenglish.dll", 0},  // unknown word: 0, English
        {"/lang:hungarian", {"english"}, "setupenglish.dll", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + ", " + std::to_string(c.present.size()) + " libraries");
        SetupFolder folder("language");
        folder.AddProgram();
        folder.AddLanguages(c.present);
        EXPECT_EQ(RunSetup(folder, std::string("/LOGIT ") + c.arguments), 0u);
        std::string loaded = "APP::LoadLanguage " + folder.Path(c.loaded) + " loaded, language " +
                             std::to_string(c.language) + "\r\n";
        EXPECT_TRUE(InOrder(folder.Read("logit.log"), {loaded, "SETUP::Driver job install"}));
    }
}

TEST(SetupStart, LogStartsWithTheProgramAndItsArguments)
{
    SetupFolder folder("log");
    folder.AddProgram();
    folder.AddLanguages({"english"});
    // Started from another directory: the log still lands in the program's folder.
    ASSERT_EQ(RunSetup(folder, "/LOGIT \"-remove\" \"My Product\"  /X"), 0u);
    ASSERT_TRUE(folder.Has("logit.log"));
    std::string exe = folder.Path("setup.exe");
    EXPECT_TRUE(InOrder(folder.Read("logit.log"),
                        {"START LOGGING at ", "Running as " + exe + " ", "Program Argument 0= " + exe + "\r\n",
                         "Program Argument 1= /LOGIT\r\n", "Program Argument 2= -remove\r\n",
                         "Program Argument 3= My Product\r\n", "Program Argument 4= /X\r\n",
                         "APP::WinMain instance=", " parm=/LOGIT \"-remove\" \"My Product\"  /X\r\n",
                         "SETUP::Driver job remove", "] RunUninstaller"}));
}

TEST(SetupStart, CommandLineFilesTakeEffectInOrder)
{
    SetupFolder folder("ini");
    folder.AddProgram();
    folder.AddLanguages({"english", "french"});
    // No /LOGIT on the command line: the one in commandline.ini opens the log.
    folder.Write("commandline.ini", "  /LOGIT  \r\n\r\n/LANG:FRENCH\r\nspaced words kept\r\n");
    folder.Write("setup_commandline.ini", "/ORDER\r\n");
    // There is no order.cfg: the order form's check asks, No ends the run.
    ASSERT_EQ(RunSetup(folder, "/FIRST"), NoToACheck);
    std::string log = folder.Read("logit.log");
    EXPECT_TRUE(InOrder(log, {"Trying " + folder.Path("setup_commandline.ini") + "\r\n",
                              "Loading " + folder.Path("setup_commandline.ini") + "\r\n",
                              "Program Argument 1= /FIRST\r\n", "Program Argument 2= /LOGIT\r\n",
                              "Program Argument 3= /LANG:FRENCH\r\n", "Program Argument 4= spaced words kept\r\n",
                              "Program Argument 5= /ORDER\r\n", "setupfrench.dll loaded, language 12",
                              "SETUP::Driver job order", "Add. Info: order.cfg"}));
}

TEST(SetupStart, OneJobChosenByTheCommandLine)
{
    // The order form without an order.cfg raises its check, which is
    // answered No: that run ends with the check's exit code.
    const struct {
        const char* arguments;
        const char* job;
        const char* entry;
        DWORD exitCode;
    } cases[] = {
        {"", "install", "] RunInstaller", 0},
        {"/ORDER -remove Key", "order", "Add. Info: order.cfg", NoToACheck},   // the order form wins
        {"-remove \"My Key\" -final", "remove", "] RunUninstaller", 0},
        {"/REMOVEALL", "remove", "] RunUninstaller", 0},
        {"/orderform", "order", "Add. Info: order.cfg", NoToACheck},
    };
    SetupFolder folder("jobs");
    folder.AddProgram();
    folder.AddLanguages({"english"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        ASSERT_EQ(RunSetup(folder, std::string("/LOGIT ") + c.arguments), c.exitCode);
        std::string log = folder.Read("logit.log");
        EXPECT_TRUE(InOrder(log, {std::string("SETUP::Driver job ") + c.job + "\r\n", c.entry}));
        for (const char* other : {"] RunInstaller", "] RunOrder", "] RunUninstaller"}) {
            if (std::string(other) != c.entry) {
                EXPECT_EQ(log.find(other), std::string::npos) << other;
            }
        }
    }
}

TEST(SetupStart, SampleHookLoadedBeforeTheJobAndUnloadedAfter)
{
    SetupFolder folder("hook");
    folder.AddProgram();
    folder.AddLanguages({"english"});
    folder.Add("tools/samplehook.dll", "SETUPHOOK.DLL");
    ASSERT_EQ(RunSetup(folder, "/LOGIT"), 0u);
    EXPECT_TRUE(InOrder(folder.Read("logit.log"),
                        {"SETUP::Driver hook library " + folder.Path("SETUPHOOK.DLL") +
                             " loaded, SetupHook present, NewSetupHook present",
                         "SETUP::Driver job install", "] RunInstaller", "SETUP::Driver hook library unloaded"}));
    // The stand-in jobs send no events: the hook saw its load and its unload by setup.
    EXPECT_EQ(folder.Read("samplehook.log"), "attach\r\ndetach unload\r\n");
}

TEST(SetupStart, HookWithoutSetupHookIsReportedAndTheRunGoesOn)
{
    SetupFolder folder("hooknew");
    folder.AddProgram();
    folder.AddLanguages({"english"});
    folder.Add("tools/samplehook_newonly.dll", "setuphook.dll");
    ASSERT_EQ(RunSetup(folder, "/LOGIT /NOASSERT"), 0u);
    EXPECT_TRUE(InOrder(folder.Read("logit.log"), {"*** ASSERTION FAILED", "Condition: fpSetupHook",
                                                   "SetupHook missing, NewSetupHook present",
                                                   "SETUP::Driver job install", "hook library unloaded"}));
    EXPECT_TRUE(InOrder(folder.Read("assert.log"), {"Torvo Application (Setup 1.00)", "Condition: fpSetupHook",
                                                    "Location : main.cpp line "}));
    EXPECT_EQ(folder.Read("samplehook.log"), "attach\r\ndetach unload\r\n");
}

TEST(SetupStart, HookIsNeverTakenFromPathOrTheCurrentDirectory)
{
    // A development layout: the program runs from <root>\Release, a source
    // tree marker in <root> makes <root> its program directory and current
    // directory, and the language library is found there.
    SetupFolder folder("planted");
    folder.AddProgram("Release");
    folder.AddLanguages({"english"});
    folder.Write("main.cpp", "// marker\n");
    folder.Add("tools/samplehook.dll", "SETUPHOOK.DLL");              // in the current directory
    folder.Add("tools/samplehook.dll", "onpath\\SETUPHOOK.DLL");      // on PATH

    char oldPath[32768];
    DWORD n = GetEnvironmentVariableA("PATH", oldPath, sizeof(oldPath));
    ASSERT_TRUE(n > 0 && n < sizeof(oldPath));
    SetEnvironmentVariableA("PATH", (folder.Path("onpath") + ";" + oldPath).c_str());
    DWORD plain = RunSetup(folder, "/LOGIT", "Release\\setup.exe");
    DWORD autodir = RunSetup(folder, "/AUTODIR /LOGITKEEP", "Release\\setup.exe");
    SetEnvironmentVariableA("PATH", oldPath);

    EXPECT_EQ(plain, 0u);
    EXPECT_EQ(autodir, 0u);
    std::string log = folder.Read("logit.log");
    EXPECT_TRUE(InOrder(log, {"APP::LoadLanguage " + folder.Path("setupenglish.dll") + " loaded",
                              "SETUP::Driver no hook library " + folder.Path("Release\\SETUPHOOK.DLL"),
                              "SETUP::Driver job install"}));
    EXPECT_TRUE(InOrder(log, {"SETUP::Driver AUTODIR current directory " + folder.Path("Release") + "\r\n",
                              "SETUP::Driver no hook library " + folder.Path("Release\\SETUPHOOK.DLL")}));
    EXPECT_FALSE(folder.Has("samplehook.log"));
    EXPECT_FALSE(folder.Has("onpath\\samplehook.log"));

    // Beside the program it is loaded.
    folder.Add("tools/samplehook.dll", "Release\\SETUPHOOK.DLL");
    EXPECT_EQ(RunSetup(folder, "", "Release\\setup.exe"), 0u);
    EXPECT_EQ(folder.Read("Release\\samplehook.log"), "attach\r\ndetach unload\r\n");
}
