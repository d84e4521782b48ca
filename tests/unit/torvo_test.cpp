// Trace log and assertion handler: options, line format, level filter,
// line bound and the assert.log report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <atomic>
#include <thread>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "appstate.h"
#include "osys.h"
#include "torvo.h"
#include "filebytes.h"

namespace fs = std::filesystem;

namespace {

// Splits only on CR LF pairs, so a lone LF stays inside a line. Trailing text without CR LF
// becomes the last element, a final CR LF adds no empty element, and empty input gives an empty
// vector: "a\r\nb" gives {"a","b"}, and "a\r\n" gives {"a"}.
std::vector<std::string> SplitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The log and assert.log go to the current directory: each test gets a fresh
// one, and the log is closed when it ends.
class TorvoTest : public testing::Test {
protected:
    void SetUp() override
    {
        old = fs::current_path();
        std::random_device random;
        dir = fs::temp_directory_path() / ("torvo_test_" + std::to_string(random()));
        fs::create_directories(dir);
        fs::current_path(dir);
        SetAppLanguage(9);
    }
    void TearDown() override
    {
        // The log is closed before the old directory is restored, so no open handle stays on the
        // directory that remove_all deletes. The language is reset because a test may change it.
        // Removal errors go into an error_code, so a leftover file cannot throw in TearDown.
        LogOption("/LOGITCLOSE");
        SetAppLanguage(9);
        fs::current_path(old);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // The lines of the log with their prefixes removed (and checked).
    std::vector<std::string> LogTexts(const fs::path& file = "logit.log")
    {
        // The prefix is '[', four digits, '.', two digits, ':', three hex digits, ']' and a space:
        // 1+4+1+2+1+3+1+1 = 14 characters, which is why 14 is cut off below.
        static const std::regex prefix(R"(^\[\d{4}\.\d{2}:[0-9a-f]{3}\] )");
        std::vector<std::string> texts;
        for (const std::string& line : SplitCrLf(ReadAll(file))) {
            EXPECT_TRUE(std::regex_search(line, prefix)) << line;
            // A line shorter than the prefix is kept whole, so the failed expectation above still
            // shows it.
            texts.push_back(line.size() >= 14 ? line.substr(14) : line);
        }
        return texts;
    }

    fs::path old, dir;
};

// The logging state only ever grows (the level mask is OR-ed, debug output
// cannot be switched off), so tests that depend on its initial value run in
// a new process. The body returns what went wrong, empty when nothing.
void InFreshProcess(const std::function<std::string()>& body)
{
    // With the threadsafe style, gtest runs the test binary again for the death test, so the body
    // starts with the logging state a new process has. std::_Exit skips destructors and atexit
    // handlers, so stderr is flushed first; the empty regex accepts any stderr, and the exit code
    // alone decides.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            std::string problems = body();
            fputs(problems.c_str(), stderr);
            fflush(nullptr);
            std::_Exit(problems.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

bool Contains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Only the exact words count, optionally followed by a colon and a name. Longer words that begin
// with an option, such as /LOGITX and /LOGITCLOSED, are rejected, as are a bare /LOG, a dash, no
// prefix, an empty string and null.
TEST_F(TorvoTest, OptionsAreRecognisedCaseInsensitivelyWithSlashOnly)
{
    struct CASE {
        const char* Word;
        bool IsOption;
    } cases[] = {
        {"/LOGIT", true},      {"/logit", true},         {"/LogIt:mine.log", true},
        {"/LOGITKEEP", true},  {"/LOGITKEEP:k.log", true}, {"/LOGITHARD", true},
        {"/LOGITHARD:h.log", true}, {"/LOG:0", true},     {"/LOGITCLOSE", true},
        {"-LOGIT", false},     {"LOGIT", false},         {"/LOGITX", false},
        {"/LOG", false},       {"/LOGFILE", false},      {"/LOGITCLOSED", false},
        {"/ORDER", false},     {"", false},              {nullptr, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(c.IsOption, LogOption(c.Word)) << (c.Word ? c.Word : "<null>");
}

TEST_F(TorvoTest, LogFileNames)
{
    // An empty name after the colon still opens logit.log.
    EXPECT_TRUE(LogOption("/LOGIT:"));
    EXPECT_TRUE(fs::exists("logit.log"));
    LogOption("/LOGITCLOSE");

    EXPECT_TRUE(LogOption("/LOGIT:mine.log"));
    EXPECT_TRUE(fs::exists("mine.log"));
    LogOption("/LOGITCLOSE");

    // The word "unique" yields one file named LOGIT_ plus at least nine digits, an underscore, one
    // to three digits and .log; the directory scan must find exactly one such file.
    EXPECT_TRUE(LogOption("/logit:unique"));
    LogOption("/LOGITCLOSE");
    int unique = 0;
    for (const auto& entry : fs::directory_iterator("."))
        if (std::regex_match(entry.path().filename().string(), std::regex(R"(LOGIT_\d{9,}_\d{1,3}\.log)")))
            ++unique;
    EXPECT_EQ(1, unique);

    // Only the first colon separates, so a path with a drive (or, natively, a
    // colon in the name) is taken whole.
#ifdef _WIN32
    fs::path target = fs::absolute("sub\\x.log");
#else
    // On POSIX a colon is a legal file-name character, so this path tests that only the first
    // colon splits the option.
    fs::path target = fs::absolute("sub/x:y.log");
#endif
    fs::create_directories(target.parent_path());
    EXPECT_TRUE(LogOption(("/LOGIT:" + target.string()).c_str()));
    LogLine("into the path\n");
    LogOption("/LOGITCLOSE");
    EXPECT_TRUE(Contains(LogTexts(target), "into the path"));
}

// Each opening writes two start lines before any text, so one LogLine gives three lines.
// /LOGITKEEP appends: 3 + 3 = 6 lines, with the new start line at index 3. /LOGITHARD empties the
// file down to its own two start lines.
TEST_F(TorvoTest, StartLinesAndKeepVersusNew)
{
    ASSERT_TRUE(LogOption("/LOGIT"));
    LogLine("first run\n");
    LogOption("/LOGITCLOSE");
    std::vector<std::string> first = LogTexts();
    ASSERT_EQ(3u, first.size());
    EXPECT_TRUE(std::regex_match(first[0], std::regex(R"(START LOGGING at \S.* \d\d:\d\d:\d\d)"))) << first[0];
    EXPECT_TRUE(std::regex_match(first[1], std::regex(R"(Running as .+ \d+ bytes, \w{3} \w{3} .*\d{4})"))) << first[1];
    EXPECT_EQ("first run", first[2]);

    LogOption("/LOGITKEEP");
    LogLine("second run\n");
    LogOption("/LOGITCLOSE");
    std::vector<std::string> kept = LogTexts();
    ASSERT_EQ(6u, kept.size());
    EXPECT_EQ("first run", kept[2]);
    EXPECT_EQ(0u, kept[3].find("START LOGGING at "));
    EXPECT_EQ("second run", kept[5]);

    LogOption("/LOGITHARD");
    LogOption("/LOGITCLOSE");
    EXPECT_EQ(2u, LogTexts().size());   // emptied again
}

// The first argument is always treated as a format. Text without a percent sign passes through
// unchanged, backslash, braces and quotes included. After /LOGITCLOSE, LogLine returns false and
// writes nothing.
TEST_F(TorvoTest, LinesAndLineEnds)
{
    ASSERT_TRUE(LogOption("/LOGIT"));
    EXPECT_TRUE(LogLine("Class::Method %d %s\n", 42, "x"));
    EXPECT_TRUE(LogLine("no percent: \\ {} \"q\" stays\n"));
    EXPECT_TRUE(LogLine("inner\nbreak\n"));
    EXPECT_TRUE(LogLine("no line end"));
    EXPECT_TRUE(LogLine("next\n"));
    LogOption("/LOGITCLOSE");
    EXPECT_FALSE(LogLine("logging is off\n"));

    std::string text = ReadAll("logit.log");
    std::vector<std::string> lines = LogTexts();
    // Six lines: two start lines, then four, because the line without a line end merges with the
    // next.
    ASSERT_EQ(6u, lines.size()) << text;
    EXPECT_EQ("Class::Method 42 x", lines[2]);
    EXPECT_EQ("no percent: \\ {} \"q\" stays", lines[3]);
    EXPECT_EQ("inner\nbreak", lines[4]);   // only the last line feed becomes CR LF
    // The unterminated text is directly followed by the next line's '[' prefix.
    EXPECT_EQ(0u, lines[5].find("no line end[")); // runs into the next line
    EXPECT_EQ(std::string::npos, text.find("logging is off"));
}

TEST_F(TorvoTest, LineBoundTripsTheCheckAndCutsTheLine)
{
    // The check is quiet: the test program fails any check that asks.
    ASSERT_TRUE(LogOption("/LOGIT"));
    // 14 prefix characters + text + CR LF must stay below 8192.
    LogLine("%s\n", std::string(8175, 'a').c_str());
    // 14 + 8175 + 2 = 8191, which is below 8192, so this line passes the check and no report
    // exists yet.
    EXPECT_FALSE(fs::exists("assert.log"));
    // 14 + 8176 + 2 = 8192 is not below the bound, so the check trips and the line is cut.
    LogLine("%s\n", std::string(8176, 'b').c_str());
    LogLine("%s", std::string(20000, 'c').c_str());
    LogOption("/LOGITCLOSE");

    std::string report = ReadAll("assert.log");
    EXPECT_NE(std::string::npos, report.find("    Condition: howmany < sizeof(buf)\r\n"));
    std::vector<std::string> lines = SplitCrLf(ReadAll("logit.log"));
    std::vector<size_t> lengths;
    for (const std::string& line : lines)
        if (line.find("aaaa") != std::string::npos || line.find("bbbb") != std::string::npos ||
            line.find("cccc") != std::string::npos)
            lengths.push_back(line.size() + 2);
    // Each of the three lines occupies 8191 bytes counting CR LF, whether it fit or was cut.
    EXPECT_EQ((std::vector<size_t>{8191, 8191, 8191}), lengths);
}

// Levels are logged with %lu, so a level appears in decimal: 0x103 is written as "level 259" and
// 0x203 as "level 515".
TEST_F(TorvoTest, LevelMaskFilter)
{
    InFreshProcess([] {
        std::string problems;
        if (!LogOption("/LOG:3") || !fs::exists("logit.log"))
            problems += "/LOG:3 did not open logit.log\n";
        struct CASE {
            unsigned long Level;
            bool Written;
        };
        auto check = [&](const char* option, std::vector<CASE> cases) {
            if (option)
                LogOption(option);
            for (const CASE& c : cases)
                if (LogLineLevel(c.Level, "level %lu\n", c.Level) != c.Written)
                    problems += std::string(option ? option : "/LOG:3") + ": level " +
                                std::to_string(c.Level) + " wrong\n";
        };
        // With mask 3, level 0 and levels inside 3 are written, while 4, 12, 257 (0x101) and 0x200
        // are refused.
        check(nullptr, {{0, true}, {2, true}, {3, true}, {4, false}, {12, false}, {257, false}, {0x200, false}});
        // The mask becomes 3 | 256 = 0x103. Level 0x104 is refused although it shares bit 0x100
        // with the mask, while 0x300 is taken.
        check("/LOG:256", {{2, true}, {257, true}, {0x103, true}, {0x104, false}, {0x203, false}, {0x300, true}});
        // The mask becomes 0x103 | 0x200 = 0x303: 0x203 is written, but 0x20F is not, although it
        // shares bits 3 and 0x200 with the mask.
        check("/LOG:512", {{0x203, true}, {0x20F, false}});
        LogOption("/LOGITCLOSE");
        std::string log = ReadAll("logit.log");
        for (const char* text : {"level 2\r\n", "level 259\r\n", "level 515\r\n"})
            if (log.find(text) == std::string::npos)
                problems += std::string("missing in the log: ") + text;
        if (log.find("level 12\r\n") != std::string::npos)
            problems += "level 12 was written\n";
        return problems;
    });
}

TEST_F(TorvoTest, DebugOutputAloneWritesLines)
{
    // Run in a new process, because once debug output is on it cannot be switched off.
    InFreshProcess([] {
        std::string problems;
        if (LogLine("before\n"))
            problems += "a line was written with logging off\n";
        if (!LogOption("/LOGDBG") || !LogLine("to the debugger\n"))
            problems += "debug output did not take a line\n";
        if (fs::exists("logit.log"))
            problems += "debug output opened a file\n";
        return problems;
    });
}

TEST_F(TorvoTest, AssertLogInEnglish)
{
    ASSERT_TRUE(LogOption("/LOGIT"));
    OSYS::SetLastErrorCode(0);
    // This records the line of the macro call below, which the report must name as its location.
    int line = __LINE__ + 1;
    EXPECT_EQ(1, VERIFY_QUIET_INFO(1 + 1 == 3, "extra words"));
    EXPECT_EQ(1, VERIFY_QUIET(true));
    LogOption("/LOGITCLOSE");

    std::string expected = "    Condition: 1 + 1 == 3\r\n    Location : torvo_test.cpp line " +
                           std::to_string(line) +
                           "\r\n    Last Err.: 0L ()\r\n    Add. Info: extra words\r\n";
    std::string report = ReadAll("assert.log");
    std::smatch m;
    // The regex needs exactly one header and one block, so the passing VERIFY_QUIET(true) adds
    // nothing to assert.log.
    ASSERT_TRUE(std::regex_match(report, m, std::regex(R"(--- Torvo Application --- \S.* \d\d:\d\d:\d\d ---\r\n\r\n([\s\S]*)\r\n\r\n)")))
        << report;
    EXPECT_EQ(expected, m[1].str());
    std::string log = ReadAll("logit.log");
    // The same block is copied into logit.log after an "*** ASSERTION FAILED: " line.
    EXPECT_NE(std::string::npos, log.find("*** ASSERTION FAILED: \r\n" + expected + "\r\n"));
}

TEST_F(TorvoTest, AssertLogInGermanWithLastError)
{
    SetAppLanguage(7);
    SetAppTitle("Torvo Application (Setup 1.00)");
    OSYS::SetLastErrorCode(2);
    // The code is set again after GetErrorText, so the handler sees 2 whatever that call leaves
    // behind.
    std::string errorText = (const char*)OSYS::GetErrorText(2);
    OSYS::SetLastErrorCode(2);
    int line = __LINE__ + 1;
    EXPECT_EQ(1, VERIFY_QUIET(false));
    EXPECT_EQ(2, OSYS::GetLastErrorCode());   // the handler leaves it as it found it
    // TearDown resets the language but not the title, so the title is restored here.
    SetAppTitle("Torvo Application");

    std::string report = ReadAll("assert.log");
    EXPECT_EQ(0u, report.find("--- Torvo Application (Setup 1.00) --- ")) << report;
    // No log is open in this test, yet the report is still written; the missing info text appears
    // as <null>.
    std::string expected = "    Bedingung: false\r\n    Datei: torvo_test.cpp Zeile " + std::to_string(line) +
                           "\r\n    Code : 2L (" + errorText + ")\r\n    Info : <null>\r\n\r\n\r\n";
    EXPECT_NE(std::string::npos, report.find("---\r\n\r\n" + expected)) << report;
}

TEST_F(TorvoTest, SourceFileIsReducedToItsLastComponent)
{
    // Backslash paths, slash paths and a drive prefix without a separator each reduce to osys.cpp,
    // so four identical locations are expected.
    for (const char* file : {"C:\\src\\lib\\osys.cpp", "/home/x/lib/osys.cpp", "D:osys.cpp", "osys.cpp"})
        AssertHandler(0, "c", file, 7, "i", 1);
    std::string report = ReadAll("assert.log");
    size_t count = 0;
    for (size_t at = 0; (at = report.find("    Location : osys.cpp line 7\r\n", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(4u, count) << report;
}

TEST_F(TorvoTest, LinesFromSeveralThreadsNeverInterleave)
{
    ASSERT_TRUE(LogOption("/LOGIT"));
    const int threads = 4, lines = 300;
    // Thread t's line i: up to 7000 letters of its own.
    auto text = [](int t, int i) {
        // The length is 1 to 7000 and differs by thread and index: for t=1 and i=2, (1994 + 131) %
        // 7000 = 2125, giving 2126 letters 'b'.
        return std::string(static_cast<size_t>(1 + (i * 997 + t * 131) % 7000), static_cast<char>('a' + t));
    };
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t, &text] {
            for (int i = 0; i < lines; ++i)
                LogLine("T%d %d %s\n", t, i, text(t, i).c_str());
        });
    for (std::thread& writer : writers)
        writer.join();
    LogOption("/LOGITCLOSE");

    std::vector<int> next(threads, 0);
    for (const std::string& logged : LogTexts()) {
        if (logged.compare(0, 1, "T") != 0)
            continue;   // the start lines
        int t = -1, i = -1, used = 0;   // no std::regex: it recurses per character
        // %n stores how many characters were consumed through the space after the index, so the
        // rest is the letter text.
        ASSERT_EQ(2, std::sscanf(logged.c_str(), "T%d %d %n", &t, &i, &used)) << logged.substr(0, 80);
        ASSERT_TRUE(t >= 0 && t < threads) << logged.substr(0, 80);
        // Each thread's indices must appear in order with no gaps, and its text must be intact, so
        // no line is lost, split or mixed with another thread's.
        EXPECT_EQ(next[t]++, i);
        EXPECT_EQ(text(t, i), logged.substr(static_cast<size_t>(used))) << logged.substr(0, 80);
    }
    EXPECT_EQ(std::vector<int>(threads, lines), next);
}

TEST_F(TorvoTest, LoggingSwitchedOnAndOffWhileAWorkerWrites)
{
    // What the hot keys do (F5 /LOGIT, F6 /LOGITHARD, F8 /LOGITCLOSE) from
    // one thread while another writes: no crash, every line whole.
    std::atomic<bool> stop{false};
    std::thread worker([&stop] {
        for (int i = 0; !stop; ++i)
            LogLine("worker %d %s\n", i, std::string(static_cast<size_t>(i % 300), 'w').c_str());
    });
    for (int round = 0; round < 40; ++round) {
        // Writes made while logging is closed return false and are dropped.
        LogOption(round % 2 ? "/LOGITHARD" : "/LOGIT");
        OSYS::Sleep(2);
        LogOption("/LOGITCLOSE");
    }
    ASSERT_TRUE(LogOption("/LOGIT"));
    OSYS::Sleep(20);
    stop = true;
    worker.join();
    LogOption("/LOGITCLOSE");

    std::vector<std::string> texts = LogTexts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(0u, texts[0].find("START LOGGING at "));
    static const std::regex line(R"(worker (\d+) (w*))");
    // From index 2 on, every line must be a worker line, so the last /LOGIT must leave only its
    // own start lines followed by worker output. The count of w's must equal the number mod 300,
    // which a torn line would break.
    for (size_t i = 2; i < texts.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(texts[i], m, line)) << texts[i];
        EXPECT_EQ(static_cast<size_t>(std::stoi(m[1]) % 300), m[2].length());
    }
}

TEST_F(TorvoTest, StartLineNamesTheWholeProgramPath)
{
    STRING path = OSYS::GetProgramPath();
    ASSERT_GT(path.Length(), 0);
    EXPECT_TRUE(fs::exists(static_cast<const char*>(path))) << path;
    ASSERT_TRUE(LogOption("/LOGIT"));
    LogOption("/LOGITCLOSE");
    std::vector<std::string> texts = LogTexts();
    ASSERT_GE(texts.size(), 2u);
    // The whole path returned by GetProgramPath must follow "Running as ", not just its last
    // component.
    EXPECT_EQ(0u, texts[1].find("Running as " + std::string(path) + " ")) << texts[1];
}

TEST_F(TorvoTest, NoAssertToggles)
{
    // A failed check with the dialog switched off by one /NOASSERT is still
    // reported; natively there is never a dialog, Win32 proves it under Wine.
    EXPECT_TRUE(LogOption("/NOASSERT"));
    EXPECT_EQ(1, VERIFY(false));
    // The second /NOASSERT switches the dialog back, so later tests in this process see the
    // setting as they found it.
    EXPECT_TRUE(LogOption("/noassert"));
    EXPECT_NE(std::string::npos, ReadAll("assert.log").find("Condition: false"));
}

} // namespace
