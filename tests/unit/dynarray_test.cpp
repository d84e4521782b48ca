// Tests of DYNARRAY: growth, positions, deep copies, the line reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "assertlog.h"
#include "dynarray.h"
#include "stringtext.h"

namespace fs = std::filesystem;

namespace {

class DynArrayFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory name carries the run's random seed, which stays the same for the whole
        // run, so every test in the fixture reuses this one path; TearDown deletes it after each
        // test and SetUp creates it again.
        dir_ = fs::temp_directory_path() / ("dynarray_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::create_directories(dir_);
    }
    // remove_all deletes the directory and every file Write put in it, so no file is left from one
    // test for the next.
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode stops newline translation, so CR LF, a lone CR and a Ctrl-Z byte reach the file
    // exactly as given. trunc lets several cases reuse one name. The full path is returned for
    // Read.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        fs::path p = dir_ / name;
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }

    fs::path dir_;
};

} // namespace

// Capacity starts at 64 and grows by 64 at a time. The 65th Add lifts MaxItems to 128 and the
// 129th lifts it to 192, and items 0 to 128 must still read back in the order they were added.
TEST(DynArray, GrowsBy64SlotsAndKeepsOrder)
{
    DYNARRAY a;
    EXPECT_EQ(64, a.MaxItems);
    EXPECT_EQ(0, a.Count());
    for (int i = 0; i < 64; ++i)
        a.Add(STRING(std::to_string(i).c_str()));
    EXPECT_EQ(64, a.MaxItems);
    a.Add(STRING("64"));
    EXPECT_EQ(128, a.MaxItems);
    for (int i = 65; i < 129; ++i)
        a.Add(STRING(std::to_string(i).c_str()));
    EXPECT_EQ(192, a.MaxItems);
    ASSERT_EQ(129, a.Count());
    for (int i = 0; i < 129; ++i)
        EXPECT_EQ(std::to_string(i), Text(a.Item(i)));
}

// Trace: "b"; Insert at 0 gives a,b; Insert at 2, the end, gives a,b,d; Insert at 2 again gives
// a,b,c,d. Removing index 1 shifts c and d down and must clear the freed slot 3, which is checked
// through ppItems directly.
TEST(DynArray, InsertAndRemoveShiftTheRest)
{
    DYNARRAY a;
    a.Add(STRING("b"));
    a.Insert(0, STRING("a"));
    a.Insert(2, STRING("d"));
    a.Insert(2, STRING("c"));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), Items(a));
    a.Remove(1);
    EXPECT_EQ((std::vector<std::string>{"a", "c", "d"}), Items(a));
    EXPECT_EQ(nullptr, a.ppItems[3]);
    a.Remove(2);
    a.Remove(0);
    EXPECT_EQ((std::vector<std::string>{"c"}), Items(a));
}

// Add stores its own copy, carrying BlockSize and Flags, so later changes to the source don't
// reach it. Item returns a reference into the table, so assigning through it changes the stored
// item. Copy construction and assignment duplicate every item, so writing to the copy leaves the
// original alone.
TEST(DynArray, ItemsAreDeepCopiesWithBlockSizeAndFlags)
{
    STRING source("value");
    source.BlockSize = 1024;
    source.Flags = STRINGFLAG_BINARY;
    DYNARRAY a;
    a.Add(source);
    source = "changed";
    EXPECT_EQ("value", Text(a.Item(0)));
    EXPECT_EQ(1024, a.Item(0).BlockSize);
    EXPECT_EQ(static_cast<uint32_t>(STRINGFLAG_BINARY), a.Item(0).Flags);

    a.Item(0) = "in place";   // the caller may change a stored item
    EXPECT_EQ("in place", Text(a.Item(0)));

    a.Add(STRING());          // null items stay null
    EXPECT_FALSE(a.Item(1).NotNull());

    DYNARRAY copy(a);
    copy.Item(0) = "copy";
    EXPECT_EQ("in place", Text(a.Item(0)));
    EXPECT_EQ(a.MaxItems, copy.MaxItems);
    EXPECT_EQ(2, copy.Count());

    DYNARRAY assigned;
    assigned.Add(STRING("old"));
    // Assignment drops the earlier "old" item entirely; the copied null item shows in Items as
    // "<null string>".
    assigned = copy;
    EXPECT_EQ((std::vector<std::string>{"copy", "<null string>"}), Items(assigned));
    assigned.Clear();
    EXPECT_EQ(0, assigned.Count());
    assigned.Add(STRING("again"));   // a cleared array grows a new table
    EXPECT_EQ((std::vector<std::string>{"again"}), Items(assigned));
}

// A bad position raises an assertion that ASSERTLOG records, and Item then returns a null string
// outside the table. Index 64 fails the capacity check. Index 1 fails the count check, because
// only one item exists.
TEST(DynArray, BadPositionsAreReportedAndChangeNothing)
{
    ASSERTLOG asserts;
    DYNARRAY a;
    a.Add(STRING("only"));

    STRING& outside = a.Item(64);
    EXPECT_FALSE(outside.NotNull());
    EXPECT_TRUE(asserts.Raised("i>=0 && i<this->MaxItems"));
    EXPECT_NE(std::string::npos, asserts.Text().find("Add. Info: i==64"));

    STRING& beyond = a.Item(1);
    EXPECT_FALSE(beyond.NotNull());
    EXPECT_TRUE(asserts.Raised("i<this->ItemCount"));
    // The reference points at no slot, so assigning to it creates or changes nothing and Count
    // stays 1.
    beyond = "scribble";   // writes to no slot
    EXPECT_EQ(1, a.Count());

    a.Insert(3, STRING("x"));
    EXPECT_TRUE(asserts.Raised("pos>=0 && pos<=this->ItemCount"));
    EXPECT_NE(std::string::npos, asserts.Text().find("Add. Info: 3/1"));
    a.Insert(-1, STRING("x"));
    a.Remove(1);
    a.Remove(-1);
    // Insert(-1) fails the insert check, not this one. Remove(1) fails because the count is 1, and
    // Remove(-1) fails because the position is below zero, giving two raises of the remove check.
    // The array keeps its one item.
    EXPECT_EQ(2, asserts.Count("pos>=0 && pos<this->ItemCount"));
    EXPECT_EQ((std::vector<std::string>{"only"}), Items(a));
}

// With flags 0 the result is -1, 0 or 1 from unsigned byte order. With flag 1 it is the difference
// of the atoi values. "-3" against "4" gives -3-4 = -7. "12" against "12abc" gives 0, because atoi
// stops at the letters. Null against "5" gives 0-5 = -5.
TEST(DynArray, CompareByBytesOrByNumber)
{
    DYNARRAY a;
    struct {
        const char *x, *y;
        int flags, expected;
    } cases[] = {
        {"abc", "abd", 0, -1}, {"b", "a", 0, 1}, {"same", "same", 0, 0},
        {"A", "a", 0, -1},                     // bytes, not case-insensitive
        {"\xe9", "z", 0, 1},                   // unsigned: 233 sorts after 'z'
        {"10", "9", 0, -1},  {"10", "9", 1, 1}, {"12", "12abc", 1, 0},
        {"-3", "4", 1, -7},  {nullptr, "5", 1, -5},   // null reads as "<NULL>", atoi 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, a.Compare(c.x, c.y, c.flags)) << (c.x ? c.x : "null") << " " << c.y;
}

TEST(DynArray, ConstructedFromTokens)
{
    // Splitting on "|" keeps the empty token between the two bars; a null string gives no items.
    DYNARRAY a(STRING("a|b||d"), "|");
    EXPECT_EQ((std::vector<std::string>{"a", "b", "", "d"}), Items(a));
    DYNARRAY none(STRING(), "|");
    EXPECT_EQ(0, none.Count());
}

// Four threads add 500 items each to one array. A count of 2000 needs every growth and placement
// in Add to finish without another thread losing an item.
TEST(DynArray, ConcurrentAddsLoseNothing)
{
    DYNARRAY a;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&a, t] {
            for (int i = 0; i < 500; ++i)
                a.Add(STRING(std::to_string(t * 1000 + i).c_str()));
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(2000, a.Count());
}

// Read returns the number of lines it added. A line ends at LF, and a CR right before the LF is
// dropped. A CR with no LF after it stays in the line. A 0x1A byte ends reading, so "c" is lost.
// Blanks at both ends are kept. An empty file gives no lines, and a lone CR LF gives one empty
// line.
TEST_F(DynArrayFile, ReadKeepsEmptyLinesAndAnUnterminatedLastLine)
{
    struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"crlf", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"lf", "a\n\nb\n", {"a", "", "b"}},
        {"unterminated", "a\r\nlast", {"a", "last"}},
        {"empty", "", {}},
        {"one-newline", "\r\n", {""}},
        {"ctrl-z ends", "a\r\nb\x1a" "c\r\n", {"a", "b"}},
        {"lone cr kept", "a\rb\r\n", {"a\rb"}},
        {"blanks kept", "  /LOGIT \t\r\n", {"  /LOGIT \t"}},
    };
    for (const auto& c : cases) {
        DYNARRAY a;
        EXPECT_EQ(static_cast<int>(c.lines.size()), a.Read(Write("f.ini", c.bytes).c_str(), false)) << c.name;
        EXPECT_EQ(c.lines, Items(a)) << c.name;
    }
}

// The file's lines go in front of the items already present. With true, escapes become bytes: the
// doubled backslash becomes one and \x41 becomes "A". With false, the text stays as written.
TEST_F(DynArrayFile, ReadPutsLinesInFrontAndUnescapesOnRequest)
{
    std::string file = Write("f.ini", "C:\\\\Temp\\x41\r\nsecond\r\n");
    DYNARRAY a;
    a.Add(STRING("existing"));
    EXPECT_EQ(2, a.Read(file.c_str(), true));
    EXPECT_EQ((std::vector<std::string>{"C:\\TempA", "second", "existing"}), Items(a));

    DYNARRAY raw;
    EXPECT_EQ(2, raw.Read(file.c_str(), false));
    EXPECT_EQ("C:\\\\Temp\\x41", Text(raw.Item(0)));
}

// A file that can't be opened gives 0, and the items already present stay.
TEST_F(DynArrayFile, ReadOfAMissingFileGivesNothing)
{
    DYNARRAY a;
    a.Add(STRING("kept"));
    EXPECT_EQ(0, a.Read((dir_ / "missing.ini").string().c_str(), false));
    EXPECT_EQ((std::vector<std::string>{"kept"}), Items(a));
}

// A 100000-character line comes back whole in one item, and the last line is read even without a
// line end.
TEST_F(DynArrayFile, ReadTakesLongLinesWhole)
{
    std::string longLine(100000, 'x');
    DYNARRAY a;
    EXPECT_EQ(2, a.Read(Write("long.ini", longLine + "\r\nshort").c_str(), false));
    EXPECT_EQ(longLine, Text(a.Item(0)));
    EXPECT_EQ("short", Text(a.Item(1)));
}
