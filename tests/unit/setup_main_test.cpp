// Setup driver, platform-free part: the job chosen by the command line and the
// built-in hooks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"
#include "main.h"
#include "torvo.h"

namespace fs = std::filesystem;

// Each case rebuilds the argument list with a program path first. A slash or a dash marks a switch
// in any case, and "/ORDERFORM" and "/REMOVEALL" still count. An order switch chooses the order
// job wherever it stands beside -remove.
TEST(SetupDriver, JobFromTheCommandLine)
{
    const struct {
        std::vector<std::string> words;
        SETUP::JOB job;
    } cases[] = {
        {{}, SETUP::JOB_INSTALL},
        {{"/LOGIT", "-final"}, SETUP::JOB_INSTALL},
        {{"/ORDER"}, SETUP::JOB_ORDER},
        {{"-order"}, SETUP::JOB_ORDER},
        {{"/ORDERFORM"}, SETUP::JOB_ORDER},
        {{"/ORDER", "-remove", "Key"}, SETUP::JOB_ORDER},   // the order form wins
        {{"-remove", "Key", "-order"}, SETUP::JOB_ORDER},
        {{"-remove", "My Key", "-final"}, SETUP::JOB_REMOVE},
        {{"/REMOVEALL"}, SETUP::JOB_REMOVE},
        {{"ORDER", "REMOVE"}, SETUP::JOB_INSTALL},          // words without a switch character
    };
    for (const auto& c : cases) {
        // The argument list is process-wide, so each case starts from an empty list, and the list
        // is cleared again after the loop for the tests that follow.
        APP::ClearArguments();
        APP::AddArgument("C:\\setup\\setup.exe");
        for (const std::string& word : c.words)
            APP::AddArgument(word.c_str());
        EXPECT_EQ(SETUP::ChooseJob(), c.job) << (c.words.empty() ? "(no words)" : c.words[0]);
    }
    APP::ClearArguments();
    EXPECT_STREQ(SETUP::JobName(SETUP::JOB_ORDER), "order");
    EXPECT_STREQ(SETUP::JobName(SETUP::JOB_REMOVE), "remove");
    EXPECT_STREQ(SETUP::JobName(SETUP::JOB_INSTALL), "install");
}

TEST(SetupDriver, BuiltInHooks)
{
    // SetupHook must be set from the start and must answer 1 even for a zero code and a null
    // pointer, while NewSetupHook starts out as the dummy.
    ASSERT_NE(SetupHook, nullptr);
    EXPECT_EQ(SetupHook(0, nullptr), 1);
    EXPECT_EQ(NewSetupHook, &SETUP::NewSetupHookDummy);

    std::random_device random;
    // A random number in the name keeps this log apart from other files in the temp directory.
    fs::path log = fs::temp_directory_path() / ("setup_main_test_" + std::to_string(random()) + ".log");
    ASSERT_TRUE(LogOption(("/LOGIT:" + log.string()).c_str()));
    EXPECT_EQ(NewSetupHook(0, 9, 0, 0, 0, 0xabcd), 1);
    EXPECT_EQ(NewSetupHook(5, 3, 1, 2, 3, -1), 1);
    LogOption("/LOGITCLOSE");

    std::ifstream in(log, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Each call logs one record ending in CR LF. It holds the first two numbers in decimal and the
    // last one in hex, so 0xabcd shows as 0000abcd; the three numbers between them are not logged.
    EXPECT_NE(text.str().find("] SETUP::NewSetupHookDummy 0 9 0000abcd\r\n"), std::string::npos) << text.str();
    // An address is printed whole: all ones is 8 digits on 32-bit, 16 on 64-bit.
    EXPECT_NE(text.str().find("] SETUP::NewSetupHookDummy 5 3 " + std::string(2 * sizeof(void*), 'f') + "\r\n"),
              std::string::npos)
        << text.str();
    // The stream is closed before the file is removed, and the error_code form of remove reports a
    // failure instead of throwing.
    in.close();
    std::error_code ignored;
    fs::remove(log, ignored);
}

namespace {
int SETUPHOOK_CALL ProductHook(int, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return 1; }
int SETUPHOOK_CALL LibraryHook(int, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) { return 1; }
} // namespace

// The product's own hook replaces the dummy for AppName QOR in any case, and
// never a hook library's hook, nor the null of a library without one.
TEST(SetupDriver, ProductHookOnlyForQorAndOnlyInsteadOfTheDummy)
{
    NEWSETUPHOOK_PROC saved = NewSetupHook;
    struct {
        const char* appName;
        NEWSETUPHOOK_PROC before;
        NEWSETUPHOOK_PROC after;
    } cases[] = {
        {"QOR", SETUP::NewSetupHookDummy, ProductHook},
        {"qor", SETUP::NewSetupHookDummy, ProductHook},
        {"QOR Pro", SETUP::NewSetupHookDummy, SETUP::NewSetupHookDummy},
        {"", SETUP::NewSetupHookDummy, SETUP::NewSetupHookDummy},
        {nullptr, SETUP::NewSetupHookDummy, SETUP::NewSetupHookDummy},
        {"QOR", LibraryHook, LibraryHook},
        {"QOR", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        NewSetupHook = c.before;
        // The result must be true exactly when the hook changes. Only the whole name counts, so
        // "QOR Pro", an empty name and a null name all keep the dummy.
        EXPECT_EQ(SETUP::UseProductHook(c.appName, ProductHook), c.after != c.before) << (c.appName ? c.appName : "null");
        EXPECT_EQ(NewSetupHook, c.after) << (c.appName ? c.appName : "null");
    }
    NewSetupHook = saved;
}
