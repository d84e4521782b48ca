// The text work of the file dialogs: filter list, initial path, results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winmisc.h"

namespace {

// Copies Length bytes, so the zeros inside a filter list are compared too.
std::string Bytes(const STRING& s) { return std::string(s.Buffer, (size_t)s.Length()); }

// Collects a null-terminated array of paths; a null array gives an empty list.
std::vector<std::string> List(char** files)
{
    std::vector<std::string> paths;
    for (char** p = files; p != nullptr && *p != nullptr; ++p)
        paths.push_back(*p);
    return paths;
}

} // namespace

// Each input line "description|pattern" becomes "description (pattern)", a zero, the pattern and
// another zero, with one more zero at the end. For example "Logs|*.log" gives 12 + 1 + 5 + 1 bytes
// and the final zero, 20 in all. Lines with no bar, with an empty pattern or with an empty
// description are dropped. Null text gives an entry for all files in the language's words, and an
// empty text gives a single zero.
TEST(FileFilterList, Conversions)
{
    using std::string;
    struct Case {
        const char* text;
        int language;
        string expected;
    } cases[] = {
        {".txt\nText files|*.txt\nAll|*.*", 9,
         string("Text files (*.txt)\0*.txt\0All (*.*)\0*.*\0\0", 40)},
        {"|*.log\nLogs|*.log", 9, string("Logs (*.log)\0*.log\0\0", 20)},
        {"Text|*.txt\r\nNo pattern\nEmpty pattern|", 9, string("Text (*.txt)\0*.txt\0\0", 20)},
        {"Text|*.txt\n.bak|*.bak", 9, string("Text (*.txt)\0*.txt\0.bak (*.bak)\0*.bak\0\0", 39)},
        {nullptr, 9, string("All Files (*.*)\0*.*\0\0", 21)},
        {nullptr, 7, string("Alle Dateien (*.*)\0*.*\0\0", 24)},
        {"", 9, string("\0", 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Bytes(FileFilterList(c.text, c.language)))
            << (c.text ? c.text : "<null>");
}

// A bare name or ".\" gets the directory "."; in folder mode the last component becomes the name,
// while in open mode a directory is kept whole.
TEST(SplitDialogPath, DirectoryAndName)
{
    struct Case {
        const char* path;
        bool isDirectory;
        int mode;
        const char* directory;
        const char* name;
    } cases[] = {
        {"order.txt", false, FILEDIALOG_SAVE, ".", "order.txt"},
        {".\\App-Order.txt", false, FILEDIALOG_SAVE, ".", "App-Order.txt"},
        {"C:\\Data\\x.txt", false, FILEDIALOG_OPEN, "C:\\Data", "x.txt"},
        {"C:\\Data", true, FILEDIALOG_OPEN, "C:\\Data", ""},
        {"C:\\Data", true, FILEDIALOG_FOLDER, "C:", "Data"},
        {nullptr, false, FILEDIALOG_SAVE, ".", ""},
    };
    for (const Case& c : cases) {
        STRING directory, name;
        EXPECT_TRUE(SplitDialogPath(c.path, c.isDirectory, c.mode, directory, name));
        EXPECT_STREQ(c.directory, directory) << (c.path ? c.path : "<null>");
        EXPECT_STREQ(c.name, name) << (c.path ? c.path : "<null>");
    }
}

TEST(SplitDialogPath, RefusesWhatDoesNotFitTheBuffers)
{
    // "C:\" plus 124 characters is 127, the longest directory that fits; dir128 is one more. Names
    // fit up to 127 characters.
    std::string dir127 = "C:\\" + std::string(124, 'd');
    std::string dir128 = dir127 + "d";
    std::string name127(127, 'n');
    struct Case {
        std::string path;
        bool fits;
    } cases[] = {
        {dir127 + "\\" + name127, true},
        {dir128 + "\\x", false},
        {"C:\\d\\" + name127 + "n", false},
        {std::string(128, 'n'), false},
    };
    for (const Case& c : cases) {
        // Both strings start as "old", so the checks show that a refusal empties both of them.
        STRING directory("old"), name("old");
        EXPECT_EQ(c.fits, SplitDialogPath(c.path.c_str(), false, FILEDIALOG_SAVE, directory, name))
            << c.path.size();
        if (!c.fits) {
            EXPECT_EQ(0, directory.Length());
            EXPECT_EQ(0, name.Length());
        }
    }
}

TEST(FileDialogResults, TrimmedNames)
{
    // Exactly one final dot is removed, and a null result stays null; WithoutTrailingBackslash
    // likewise removes one final backslash.
    EXPECT_STREQ("C:\\a\\order", WithoutFinalDot("C:\\a\\order."));
    EXPECT_STREQ("order.txt", WithoutFinalDot("order.txt"));
    EXPECT_STREQ("order.", WithoutFinalDot("order.."));
    EXPECT_FALSE(WithoutFinalDot(nullptr).NotNull());
    EXPECT_STREQ("C:", WithoutTrailingBackslash("C:\\"));
    EXPECT_STREQ("C:\\Program Files", WithoutTrailingBackslash("C:\\Program Files"));
    EXPECT_STREQ("", WithoutTrailingBackslash(""));
}

// The buffer holds either one path followed by two zeros, or a directory followed by zero-ended
// names and an empty one. Each name loses its final dot, and a directory that already ends in a
// backslash ("C:\") gets no second one.
TEST(FileListFromSelection, SingleAndMultiple)
{
    struct Case {
        std::string buffer;
        std::vector<std::string> paths;
    } cases[] = {
        {std::string("C:\\dir\\one.txt\0\0", 16), {"C:\\dir\\one.txt"}},
        {std::string("C:\\dir\\name.\0\0", 14), {"C:\\dir\\name"}},
        {std::string("C:\\dir\0a.txt\0b.\0\0", 18), {"C:\\dir\\a.txt", "C:\\dir\\b"}},
        {std::string("C:\\\0a.txt\0\0", 11), {"C:\\a.txt"}},
    };
    for (const Case& c : cases) {
        int count = -1;
        char** files = FileListFromSelection(c.buffer.data(), (int)c.buffer.size(), &count);
        EXPECT_EQ((int)c.paths.size(), count);
        EXPECT_EQ(c.paths, List(files));
        FreeFileList(files);
    }
}

// A buffer of zeros gives null with a count of 0, and so does a null buffer. In cut, "partial" has
// no closing zero within the size, so only a.txt is listed. A buffer with no zero at all gives
// null, and FreeFileList accepts null.
TEST(FileListFromSelection, EmptyOrUnterminatedBuffers)
{
    int count = -1;
    EXPECT_EQ(nullptr, FileListFromSelection(std::string(4, '\0').data(), 4, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, FileListFromSelection(nullptr, 10, &count));

    // The scan stops at the given size even without the final zeros.
    std::string cut("C:\\dir\0a.txt\0partial", 20);
    char** files = FileListFromSelection(cut.data(), (int)cut.size(), &count);
    EXPECT_EQ(1, count);
    EXPECT_EQ(std::vector<std::string>{"C:\\dir\\a.txt"}, List(files));
    FreeFileList(files);

    std::string noZero(8, 'x');
    EXPECT_EQ(nullptr, FileListFromSelection(noZero.data(), (int)noZero.size(), &count));
    FreeFileList(nullptr);
}

// A distributor file's OrderURL goes to the shell only when it is a web page:
// a share or a program there would be run.
TEST(IsSafeWebAddress, OnlyHttpAndHttpsWithAHost)
{
    // Only http or https, in any case, followed by "//" and a host pass. A missing host, a host
    // starting with a slash or backslash, blanks, line breaks, a leading blank or any other scheme
    // are refused.
    struct {
        const char* text;
        bool web;
    } cases[] = {
        {"http://www.desk.example/order", true},
        {"https://desk.example", true},
        {"HTTPS://Desk.Example/Order?x=1#top", true},
        {"http://desk.example:8080/", true},
        {"\\\\host\\share\\x.exe", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"calc.exe", false},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"ftp://desk.example/", false},
        {"javascript:alert(1)", false},
        {"http:\\\\host\\share\\x.exe", false},
        {"http://", false},
        {"http:///x.exe", false},
        {"http://\\\\host\\share", false},
        {"http://desk.example/a b", false},
        {"http://desk.example/\r\nx", false},
        {" http://desk.example/", false},
        {"httpx://desk.example/", false},
        {"", false},
        {nullptr, false},
    };
    // Null input is refused like the empty string.
    for (auto& c : cases)
        EXPECT_EQ(c.web, IsSafeWebAddress(c.text)) << (c.text ? c.text : "<null>");
}
