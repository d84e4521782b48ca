// The QOR product hook's decisions, seen through a host that holds a small
// file system and registry and writes down what the hook asks and copies.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qorhook.h"
#include "setuphook.h"

namespace {

// Implements QORHOST in memory: queries answer from the public fields, and each action the hook
// asks for is appended to calls as one line of text, so a test compares the whole sequence at
// once.
class FAKEHOST : public QORHOST {
public:
    STRING HomePath() override { return home.c_str(); }
    STRING ControlText(intptr_t window, int id) override
    {
        // Only control 201 on the page window returns the field; anything else gives "?", so
        // reading the wrong control shows up as a wrong path.
        return window == Page && id == 201 ? STRING(field.c_str()) : STRING("?");
    }
    // Page's parent is Frame; every other window has parent 0.
    intptr_t Parent(intptr_t window) override { return window == Page ? Frame : 0; }
    // Paths are lower-cased before lookup, so both checks ignore case and the sets must be filled
    // in lower case.
    bool Exists(const STRING& path) override { return files.count(Lower(path)) || folders.count(Lower(path)); }
    bool IsDirectory(const STRING& path) override { return folders.count(Lower(path)) > 0; }
    STRING Text(int id) override
    {
        // Only the migrate and caption ids have text; the %s in the migrate text is where the
        // expected calls show the old home.
        return id == QOR_STRING_MIGRATE ? "Carry over from %s?" : id == QOR_STRING_CAPTION ? "Setup" : "?";
    }
    bool AskYesNo(intptr_t owner, const STRING& caption, const STRING& text) override
    {
        calls.push_back("ask " + std::to_string(owner) + " " + std::string(caption) + ": " + std::string(text));
        // The answer comes from yes, so a test can decline.
        return yes;
    }
    void CopyTree(const STRING& from, const STRING& to) override
    {
        calls.push_back("tree " + std::string(from) + " > " + std::string(to));
    }
    void CopySingleFile(const STRING& from, const STRING& to) override
    {
        calls.push_back("file " + std::string(from) + " > " + std::string(to));
    }
    void ClearGlobalSCBs() override { calls.push_back("GlobalSCBs 0"); }

    static std::string Lower(const STRING& s)
    {
        std::string l(s);
        // ASCII-only lowering: 'A'..'Z' plus 32 gives 'a'..'z'; every other byte passes unchanged.
        for (char& c : l)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return l;
    }

    static const intptr_t Page = 0x2002, Frame = 0x10702;
    std::string home, field;
    std::set<std::string> files, folders;   // lower case
    std::vector<std::string> calls;
    bool yes = true;
};

// An installation from event 0 to event 7, leaving the destination page once
// with the field's text.
std::vector<std::string> Install(FAKEHOST& host, const std::string& destination)
{
    QORSTATE state;
    host.field = destination;
    QorHookEvent(host, state, NEWSETUPHOOK_START, 9, 0);
    // Page 3 on the Page window is the destination page in these tests; the hook reads the field
    // from it.
    QorHookEvent(host, state, NEWSETUPHOOK_AFTERPAGE, 3, FAKEHOST::Page);
    QorHookEvent(host, state, NEWSETUPHOOK_COPYDONE, 0, 0);
    return host.calls;
}

// Owner 67330 is Frame (0x10702) in decimal, the parent Parent reports for the page window;
// OPTIONS and SCRIPT are copied as trees, PHONEBK as one file, and the GlobalSCBs clearing comes
// last.
const std::vector<std::string> CarriedOver = {"ask 67330 Setup: Carry over from C:\\Old?",
                                              "tree C:\\Old\\OPTIONS > C:\\New\\OPTIONS",
                                              "tree C:\\Old\\SCRIPT > C:\\New\\SCRIPT",
                                              "file C:\\Old\\PHONEBK > C:\\New\\PHONEBK", "GlobalSCBs 0"};

TEST(QorHook, AskedForANewFolderAndYesCarriesTheSettingsOver)
{
    FAKEHOST host;
    host.home = "C:\\Old";
    host.folders = {"c:\\old"};
    EXPECT_EQ(Install(host, "C:\\New"), CarriedOver);
}

TEST(QorHook, NoQuestionWhereThereIsNothingToCarryOver)
{
    struct {
        const char* what;
        const char* home;
        const char* destination;
        std::set<std::string> files;
        bool oldExists;
    } cases[] = {
        {"the same folder", "C:\\Old", "C:\\Old", {}, true},
        {"the same folder in another case", "C:\\Old", "c:\\OLD", {}, true},
        {"the same folder with a backslash", "C:\\Old", "C:\\old\\", {}, true},
        {"a folder with qor.exe", "C:\\Old", "C:\\New", {"c:\\new\\qor.exe"}, true},
        {"a folder with a phone book", "C:\\Old", "C:\\New", {"c:\\new\\phonebk"}, true},
        {"no HomePath", "", "C:\\New", {}, true},
        {"the old folder is gone", "C:\\Old", "C:\\New", {}, false},
    };
    for (const auto& c : cases) {
        FAKEHOST host;
        host.home = c.home;
        host.files = c.files;
        // Without c:\old in folders, the old home does not exist.
        if (c.oldExists)
            host.folders = {"c:\\old"};
        // In every case only the final clearing happens: no question and no copy.
        EXPECT_EQ(Install(host, c.destination), std::vector<std::string>{"GlobalSCBs 0"}) << c.what;
    }
}

TEST(QorHook, NoKeepsEverythingWhereItIs)
{
    FAKEHOST host;
    host.home = "C:\\Old";
    host.folders = {"c:\\old"};
    // Declining still ends with the clearing call.
    host.yes = false;
    EXPECT_EQ(Install(host, "C:\\New"),
              (std::vector<std::string>{"ask 67330 Setup: Carry over from C:\\Old?", "GlobalSCBs 0"}));
}

// The destination page can be left many times; the last visit decides. Other
// pages, other events and an empty field change nothing.
TEST(QorHook, TheLastVisitOfTheDestinationPageDecides)
{
    FAKEHOST host;
    // Exists lower-cases "C:\Old\" to "c:\old\", which matches the folder entry, so the old home
    // counts as present.
    host.home = "C:\\Old\\";
    host.folders = {"c:\\old\\"};
    // This file makes D:\QOR look like an existing installation later on.
    host.files = {"d:\\qor\\qor.exe"};
    QORSTATE state;
    QorHookEvent(host, state, NEWSETUPHOOK_START, 9, 0);
    host.field = "C:\\New";
    QorHookEvent(host, state, NEWSETUPHOOK_AFTERPAGE, 3, FAKEHOST::Page);
    EXPECT_EQ(state.Migrate, 1);
    host.field = "";
    // An empty field, page 4, a before-page event and copy start each leave Migrate and NewHome as
    // they were.
    QorHookEvent(host, state, NEWSETUPHOOK_AFTERPAGE, 3, FAKEHOST::Page);
    QorHookEvent(host, state, NEWSETUPHOOK_AFTERPAGE, 4, FAKEHOST::Page);
    QorHookEvent(host, state, NEWSETUPHOOK_BEFOREPAGE, 3, FAKEHOST::Page);
    QorHookEvent(host, state, NEWSETUPHOOK_COPYSTART, 0, 0);
    EXPECT_EQ(state.Migrate, 1);
    EXPECT_STREQ(state.NewHome, "C:\\New");
    host.field = "D:\\QOR";   // already an installation: nothing is carried over
    QorHookEvent(host, state, NEWSETUPHOOK_AFTERPAGE, 3, FAKEHOST::Page);
    EXPECT_EQ(state.Migrate, 0);
    // Earlier calls are dropped, so only what COPYDONE does is checked.
    host.calls.clear();
    QorHookEvent(host, state, NEWSETUPHOOK_COPYDONE, 0, 0);
    EXPECT_EQ(host.calls, std::vector<std::string>{"GlobalSCBs 0"});
    // Old home's own backslash is not doubled.
    EXPECT_STREQ(QorPath("C:\\Old\\", "OPTIONS"), "C:\\Old\\OPTIONS");
    // Without a trailing backslash, exactly one is inserted.
    EXPECT_STREQ(QorPath("C:\\Old", "OPTIONS"), "C:\\Old\\OPTIONS");
}

} // namespace
