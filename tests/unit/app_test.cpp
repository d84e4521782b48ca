// Application frame: splitting the command line, the argument table and its
// bound, commandline.ini files, the three lookups and the language choice.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"
#include "torvo.h"
#include "filebytes.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Split(const std::string& line, int maxWords = APP::MAXARGS, std::string* rest = nullptr)
{
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    std::vector<char*> words(maxWords + 1, nullptr);
    const char* left = nullptr;
    int n = APP::SplitWords(buffer.data(), words.data(), maxWords, &left);
    if (rest != nullptr)
        *rest = left != nullptr ? left : "<none>";
    return std::vector<std::string>(words.begin(), words.begin() + n);
}

void SetArguments(const std::vector<std::string>& args)
{
    APP::ClearArguments();
    for (const std::string& arg : args)
        APP::AddArgument(arg.c_str());
}

std::string Value(const char* name, int n)
{
    STRING value = GetArgValue(name, n);
    return value.NotNull() ? std::string(value) : std::string("<null>");
}

// A fresh current directory per test, with the log in it.
class AppFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        old = fs::current_path();
        std::random_device random;
        dir = fs::temp_directory_path() / ("app_test_" + std::to_string(random()));
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override
    {
        LogOption("/LOGITCLOSE");
        APP::ClearArguments();
        fs::current_path(old);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    void Write(const char* name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }

    // Runs the parser on a command line; returns argv up to its null entry.
    std::vector<std::string> Parse(const std::string& commandLine, int* argc = nullptr)
    {
        program = (dir / "setup.exe").string();
        line.assign(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        argv.assign(APP::MAXARGS + 1, reinterpret_cast<char*>(1));
        int n = APP::ParseArguments(program.c_str(), line.data(), argv.data());
        if (argc != nullptr)
            *argc = n;
        std::vector<std::string> words;
        for (int i = 0; i <= APP::MAXARGS && argv[i] != nullptr; i++)
            words.push_back(argv[i]);
        return words;
    }

    fs::path old, dir;
    std::string program;
    std::vector<char> line;
    std::vector<char*> argv;
};

} // namespace

TEST(SplitWords, BlanksQuotesAndTabs)
{
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"setup.exe  /A   /B  ", {"setup.exe", "/A", "/B"}},
        {"   setup.exe", {"setup.exe"}},
        {"setup.exe      ", {"setup.exe"}},
        {"", {}},
        {"     ", {}},
        {"setup.exe \"two words\" x", {"setup.exe", "two words", "x"}},
        {"\"C:\\Program Files\\setup.exe\" -remove \"My Key\" -final",
         {"C:\\Program Files\\setup.exe", "-remove", "My Key", "-final"}},
        // A quote inside a word is ordinary; the blank inside the "quotes" splits.
        {"setup.exe a\"b c\"d", {"setup.exe", "a\"b", "c\"d"}},
        // After a closing quote the next word starts at once.
        {"setup.exe \"a b\"c", {"setup.exe", "a b", "c"}},
        // A quoted last word without its closing quote runs to the end.
        {"setup.exe \"open ended  ", {"setup.exe", "open ended"}},
        {"setup.exe \"\" x", {"setup.exe", "", "x"}},
        // Only the space is a blank.
        {"setup.exe\t/A\t/B", {"setup.exe\t/A\t/B"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.line), c.words) << "line: [" << c.line << "]";
}

TEST(SplitWords, StopsWhenTheVectorIsFull)
{
    std::string line;
    for (int i = 0; i < 200; i++)
        line += "w" + std::to_string(i) + " ";
    std::string rest;
    std::vector<std::string> words = Split(line, 128, &rest);
    ASSERT_EQ(words.size(), 128u);
    EXPECT_EQ(words.back(), "w127");
    EXPECT_EQ(rest.substr(0, 5), "w128 ");

    Split("a b", 2, &rest);
    EXPECT_EQ(rest, "<none>");
}

TEST(ArgumentLookups, SwitchesValuesAndPrefixes)
{
    SetArguments({"C:\\x\\setup.exe", "/REMOVEALL"});
    EXPECT_FALSE(TestArg("REMOVE"));   // exact name only
    EXPECT_TRUE(TestArgValue("REMOVE", 0));

    SetArguments({"C:\\x\\setup.exe", "/REMOVEALL", "-lang", "14", "/LANG:GER", "-remove", "MyKey", "-final", "/LANG",
                  "/AUTODIR"});
    EXPECT_TRUE(TestArg("remove"));
    EXPECT_TRUE(TestArg("removeall"));
    EXPECT_TRUE(TestArg("FINAL"));
    EXPECT_TRUE(TestArg("autodir"));
    EXPECT_FALSE(TestArg("AUTO"));
    EXPECT_FALSE(TestArg("MyKey"));    // no switch character

    EXPECT_TRUE(TestArgValue("REMOVE", 0));   // prefix: /REMOVEALL counts
    EXPECT_TRUE(TestArgValue("remove", 1));
    EXPECT_FALSE(TestArgValue("REMOVE", 2));
    EXPECT_TRUE(TestArgValue("LANG", 2));
    EXPECT_FALSE(TestArgValue("LANG", 3));

    EXPECT_EQ(Value("REMOVE", 0), "ALL");     // "/" form: the text after the name
    EXPECT_EQ(Value("REMOVE", 1), "MyKey");   // "-" form: the next entry
    EXPECT_EQ(Value("LANG", 0), "14");
    EXPECT_EQ(Value("LANG", 1), "GER");       // one colon skipped
    EXPECT_EQ(Value("LANG", 2), "");          // /LANG alone: empty, not null
    EXPECT_EQ(Value("LANG", 3), "<null>");
    EXPECT_EQ(Value("ORDER", 0), "<null>");

    SetArguments({"C:\\x\\setup.exe", "/LANGGER", "/LANG::x", "-lang"});
    EXPECT_EQ(Value("LANG", 0), "GER");
    EXPECT_EQ(Value("LANG", 1), ":x");        // only one colon is skipped
    EXPECT_EQ(Value("LANG", 2), "<null>");    // "-" form as the last entry
    APP::ClearArguments();
}

TEST(ArgumentLookups, LanguageNumber)
{
    const struct {
        std::vector<std::string> args;
        int locale;
        int language;
    } cases[] = {
        {{"/LANG:GER"}, 9, 7},         {{"/LANG:engl"}, 7, 9},     {{"-lang", "FRENCH"}, 9, 12},
        {{"/LANGHUNGARIAN"}, 9, 14},   {{"-lang", "14"}, 9, 14},   {{"/LANG:7"}, 9, 7},
        {{"/LANG:ENGLISH"}, 7, 0},     {{"/LANG:DE"}, 7, 0},       {{}, 12, 12},
        {{"-lang"}, 14, 14},           {{"/LANG:"}, 7, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"C:\\setup.exe"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SetArguments(args);
        EXPECT_EQ(APP::ChooseLanguage(c.locale), c.language) << (c.args.empty() ? "(none)" : c.args[0]);
    }
    APP::ClearArguments();

    EXPECT_STREQ(APP::LanguageFileName(7), "german.dll");
    EXPECT_STREQ(APP::LanguageFileName(12), "french.dll");
    EXPECT_STREQ(APP::LanguageFileName(14), "hungarian.dll");
    for (int other : {9, 0, 10, -1})
        EXPECT_STREQ(APP::LanguageFileName(other), "english.dll");

    EXPECT_STREQ(APP::ExtendedTitle("Torvo Application", "setup", "1.00"), "Torvo Application (Setup 1.00)");
}

TEST(ArgumentTable, NeverOverrun)
{
    for (int i = 0; i < APP::MAXARGS; i++)
        EXPECT_TRUE(APP::AddArgument("/X"));
    EXPECT_FALSE(APP::AddArgument("/ONEMORE"));
    EXPECT_EQ(APP::ArgumentCount(), APP::MAXARGS);
    EXPECT_FALSE(TestArg("ONEMORE"));
    APP::ClearArguments();
    EXPECT_EQ(APP::ArgumentCount(), 0);
}

TEST_F(AppFolderTest, CommandLineFilesFollowTheWordsInOrder)
{
    Write("commandline.ini", "  /LOGIT  \r\n\r\n \t \r\n\ttwo words\t\r\n\"quoted\"\r\n-lang");
    Write("setup_commandline.ini", "14\n/SECOND\n");
    int argc = 0;
    std::vector<std::string> words = Parse("setup /CMD \"with blank\"", &argc);

    EXPECT_EQ(argc, 3);   // the files' lines are not counted
    EXPECT_EQ(words, (std::vector<std::string>{program, "/CMD", "with blank"}));
    ASSERT_EQ(APP::ArgumentCount(), 10);
    EXPECT_EQ(Value("CMD", 0), "");
    EXPECT_EQ(Value("lang", 0), "14");   // "-lang" from the first file, its value from the second
    EXPECT_TRUE(TestArg("SECOND"));
    LogOption("/LOGITCLOSE");

    // /LOGIT in the file switched logging on before the first line: the log
    // has every entry, in table order.
    std::string log = ReadAll(dir / "logit.log");
    const char* expected[] = {"Program Argument 0= ", "Program Argument 1= /CMD\r\n",
                              "Program Argument 2= with blank\r\n", "Program Argument 3= /LOGIT\r\n",
                              "Program Argument 4= \r\n", "Program Argument 5= two words\r\n",
                              "Program Argument 6= \"quoted\"\r\n", "Program Argument 7= -lang\r\n",
                              "Program Argument 8= 14\r\n", "Program Argument 9= /SECOND\r\n"};
    size_t at = 0;
    for (const char* text : expected) {
        size_t found = log.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << "\nin\n" << log;
        at = found;
    }
    EXPECT_NE(log.find("Trying " + (dir / "setup_commandline.ini").string()), std::string::npos);
    EXPECT_NE(log.find("Loading " + (dir / "setup_commandline.ini").string()), std::string::npos);
}

TEST_F(AppFolderTest, NoCommandLineFiles)
{
    std::vector<std::string> words = Parse("setup.exe /LOGIT      ");
    EXPECT_EQ(words, (std::vector<std::string>{program, "/LOGIT"}));
    EXPECT_EQ(APP::ArgumentCount(), 2);
    LogOption("/LOGITCLOSE");
    std::string log = ReadAll(dir / "logit.log");
    EXPECT_NE(log.find("Trying commandline.ini"), std::string::npos);
    EXPECT_EQ(log.find("Loading"), std::string::npos);

    // A program whose name does not end in .exe has no own file.
    APP::ClearArguments();
    Write("setup_commandline.ini", "/NOTREAD\n");
    std::vector<char> copy = {'x', '\0'};
    char* vector[APP::MAXARGS + 1];
    APP::ParseArguments((dir / "setup").string().c_str(), copy.data(), vector);
    EXPECT_FALSE(TestArg("NOTREAD"));
}

TEST_F(AppFolderTest, TooManyWordsAreDroppedNotWrittenPastTheTable)
{
    std::string commandLine = "setup.exe /LOGIT";
    for (int i = 0; i < 150; i++)
        commandLine += " /W" + std::to_string(i);
    std::string lines;
    for (int i = 0; i < 10; i++)
        lines += "/INI" + std::to_string(i) + "\r\n";
    Write("commandline.ini", lines);

    int argc = 0;
    std::vector<std::string> words = Parse(commandLine, &argc);
    EXPECT_EQ(argc, APP::MAXARGS);
    EXPECT_EQ(words.size(), static_cast<size_t>(APP::MAXARGS));   // argv[MAXARGS] is the null end
    EXPECT_EQ(APP::ArgumentCount(), APP::MAXARGS);
    EXPECT_TRUE(TestArg("W125"));
    EXPECT_FALSE(TestArg("W126"));
    EXPECT_FALSE(TestArg("INI0"));
    LogOption("/LOGITCLOSE");
    std::string log = ReadAll(dir / "logit.log");
    EXPECT_NE(log.find("more than 128 words, ignored: /W126 /W127"), std::string::npos);
    EXPECT_NE(log.find("table full, dropped /INI0"), std::string::npos);

    // A full table from the files alone: the command line fits, the files overflow.
    std::string many;
    for (int i = 0; i < 200; i++)
        many += "/L" + std::to_string(i) + "\n";
    Write("commandline.ini", many);
    Parse("setup.exe /A");
    EXPECT_EQ(APP::ArgumentCount(), APP::MAXARGS);
    EXPECT_TRUE(TestArg("L125"));
    EXPECT_FALSE(TestArg("L126"));
}

TEST_F(AppFolderTest, ProgramDirectory)
{
    // No source tree marker: build folder endings stay.
    EXPECT_STREQ(APP::ProgramDirectoryOf("C:\\work\\Release\\setup.exe"), "C:\\work\\Release");
    EXPECT_STREQ(APP::ProgramDirectoryOf("setup.exe"), ".");
    EXPECT_STREQ(APP::ProgramDirectoryOf("D:setup.exe"), "D");
    // From a drive root: the root, not the drive's current folder.
    EXPECT_STREQ(APP::ProgramDirectoryOf("D:\\setup.exe"), "D:\\");
    EXPECT_STREQ(APP::ProgramDirectoryOf("D:/setup.exe"), "D:\\");
}

TEST_F(AppFolderTest, AnOverlongWordIsLoggedCutWithoutAQuestion)
{
    // A word longer than a log line once stopped start-up with a question
    // while holding the log; now the check is quiet (the test program fails
    // any that asks) and the line is cut.
    std::string word(9000, 'w');
    std::vector<std::string> words = Parse("setup.exe /LOGIT " + word + " -order");
    LogOption("/LOGITCLOSE");
    ASSERT_EQ(4u, words.size());
    EXPECT_EQ(word, words[2]);   // the table keeps the whole word
    EXPECT_NE(std::string::npos, ReadAll("assert.log").find("Condition: howmany < sizeof(buf)\r\n"));
    std::string log = ReadAll("logit.log");
    size_t cut = log.find("Program Argument 2= www");
    ASSERT_NE(std::string::npos, cut);
    size_t end = log.find("\r\n", cut);
    ASSERT_NE(std::string::npos, end);
    EXPECT_LT(end - cut, 8192u);
    EXPECT_NE(std::string::npos, log.find("Program Argument 3= -order\r\n", end));
}
