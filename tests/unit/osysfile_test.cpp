// Tests of paths, directory listing and the tree operations, on the real file
// system (natively, and under Wine for the Win32 half).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "assertlog.h"
#include "dynarray.h"
#include "osysfile.h"
#ifdef _WIN32
#include "outside.h"
#endif
#include "stringtext.h"

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& p, const std::string& content = "x")
{
    std::ofstream(p, std::ios::binary) << content;
}

// A symbolic link. Under Wine it is made on the Linux side (Wine 8 cannot make
// one), and Wine shows it as a junction would look: a reparse point.
bool MakeLink(const fs::path& target, const fs::path& link)
{
#ifdef _WIN32
    std::string output;
    int code = -1;
    std::string command = "ln -s " + outside::ShellQuote(outside::UnixPath(target.string())) + " " +
                          outside::ShellQuote(outside::UnixPath(link.string()));
    return outside::RunLinux(command, &output, &code) && code == 0;
#else
    std::error_code error;
    fs::create_symlink(target, link, error);
    return !error;
#endif
}

// Removes a link made by MakeLink, never what it leads to. The C++ library's
// remove_all on Windows would walk into it, so links go before the tree does.
void RemoveLink(const fs::path& link)
{
#ifdef _WIN32
    std::string output;
    outside::RunLinux("rm -f " + outside::ShellQuote(outside::UnixPath(link.string())), &output);
#else
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(link, error)))
        fs::remove(link, error);
#endif
}

void MakeReadOnly(const fs::path& p, bool readOnly)
{
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

// A scratch tree below the temporary folder:
//   root\a  root\b  root\d\x  root\.hidden\h  root\notes.txt
class FileTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        base_ = fs::temp_directory_path() / "osysfile_test";
        RemoveAll(base_);
        root_ = base_ / "root";
        fs::create_directories(root_ / "d");
        fs::create_directories(root_ / ".hidden");
        Touch(root_ / "a");
        Touch(root_ / "b");
        Touch(root_ / "d" / "x");
        Touch(root_ / ".hidden" / "h");
        Touch(root_ / "notes.txt");
    }
    void TearDown() override { RemoveAll(base_); }

    static void RemoveAll(const fs::path& p)
    {
        std::error_code error;
        if (fs::exists(p, error))
            for (const auto& entry : fs::recursive_directory_iterator(p))
                MakeReadOnly(entry.path(), false);
        fs::remove_all(p, error);
    }

    // Paths as the library joins them: one backslash.
    std::string Root() const { return root_.string(); }
    std::string In(const std::string& rel) const { return Root() + "\\" + rel; }

    fs::path base_, root_;
};

} // namespace

TEST(FileName, PartsSplitAtTheLastSeparator)
{
    struct {
        const char *path, *directory, *name;
    } cases[] = {
        {"C:\\a\\b.txt", "C:\\a", "b.txt"}, {"C:b.txt", "C", "b.txt"},   {"readme.txt", ".", "readme.txt"},
        {"C:\\a\\", "C:\\a", ""},            {"dir/sub/f", "dir/sub", "f"}, {"\\x", "", "x"},
        {"a\\b/c:d", "a\\b/c", "d"},
    };
    for (const auto& c : cases) {
        FILENAME f(c.path);
        EXPECT_EQ(c.directory, Text(f.DirectoryPart())) << c.path;
        EXPECT_EQ(c.name, Text(f.NamePart())) << c.path;
    }
}

TEST(FileName, JoinsWithOneBackslash)
{
    EXPECT_EQ("C:\\dir\\a.txt", Text(FILENAME("C:\\dir", "a.txt").Path));
    EXPECT_EQ("C:\\a.txt", Text(FILENAME("C:\\", "a.txt").Path));

    fs::path saved = fs::current_path();
    fs::path root = saved.root_path();   // C:\ under Wine, / natively
    fs::current_path(root);
    FILENAME here("", "a.txt");
    fs::current_path(saved);
    EXPECT_EQ(root.string() + "a.txt", Text(here.Path));
}

TEST(JoinPath, OneSeparatorBetweenAndNamePartsCleaned)
{
    struct Case {
        const char* folder;
        const char* name;
        char separator;
        const char* expected;
    } cases[] = {
        {"C:\\Programs", "Tool", '\\', "C:\\Programs\\Tool"},
        {"C:\\Programs\\\\", "\\Tool", '\\', "C:\\Programs\\Tool"},
        {"C:\\", "Tool", '\\', "C:\\Tool"},
        {"C:", "bin\\x.exe", '\\', "C:\\bin\\x.exe"},
        {"\\", "x", '\\', "\\x"},
        {"/tmp/dest", "sub\\a.txt", '/', "/tmp/dest/sub/a.txt"},
        {"D:\\dest", "sub//./a.txt/", '\\', "D:\\dest\\sub\\a.txt"},
        {"D:\\dest\\", "", '\\', "D:\\dest\\"},
        {"D:\\dest", nullptr, '\\', "D:\\dest"},
        {"", "a\\b", '\\', "a\\b"},
        {nullptr, "\\a", '\\', "a"},
        {"D:\\dest", "..\\up", '\\', "D:\\dest\\..\\up"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(OSYS::JoinPath(c.folder, c.name, c.separator)), c.expected)
            << (c.folder ? c.folder : "<null>") << " + " << (c.name ? c.name : "<null>");
}

TEST_F(FileTree, ExistenceAndDirectories)
{
    EXPECT_TRUE(FILENAME(In("a").c_str()).Exists());
    EXPECT_FALSE(FILENAME(In("a").c_str()).IsDirectory());
    EXPECT_TRUE(FILENAME(In("d").c_str()).IsDirectory());
    EXPECT_TRUE(OSYS::FileExists(In("d").c_str()));
    EXPECT_FALSE(OSYS::FileExists(In("missing").c_str()));
    EXPECT_FALSE(FILENAME(In("missing").c_str()).IsDirectory());
    EXPECT_FALSE(FILENAME(nullptr).Exists());
}

TEST_F(FileTree, ListingPutsEachDirectoryAfterItsContents)
{
    DYNARRAY list;
    EXPECT_EQ(5, OSYS::ListFiles(Root().c_str(), "*.*", &list, true));
    std::vector<std::string> items = Items(list);
    std::set<std::string> expected = {In("a"), In("b"), In("d\\x"), In("d"), In("notes.txt")};
    EXPECT_EQ(expected, std::set<std::string>(items.begin(), items.end()));
    auto at = [&items](const std::string& p) { return std::find(items.begin(), items.end(), p) - items.begin(); };
    EXPECT_EQ(at(In("d\\x")) + 1, at(In("d")));

    EXPECT_EQ(3, OSYS::ListFiles(Root().c_str(), "*.*", nullptr, false));   // no directories without recursion
    DYNARRAY texts;
    EXPECT_EQ(1, OSYS::ListFiles(Root().c_str(), "*.txt", &texts, true));   // the pattern applies to directories too
    EXPECT_EQ((std::vector<std::string>{In("notes.txt")}), Items(texts));
    EXPECT_EQ(0, OSYS::ListFiles(In("missing").c_str(), "*.*", nullptr, true));
}

TEST_F(FileTree, ListingSurvivesADeepTree)
{
    // Deep enough to matter for a worker thread's small stack, short enough
    // for every platform's path limit.
    fs::path deep = root_;
    std::string rel;
    for (int i = 0; i < 60; ++i) {
        deep /= "n";
        rel += (rel.empty() ? "" : "\\") + std::string("n");
    }
    fs::create_directories(deep);
    Touch(deep / "leaf");
    DYNARRAY list;
    EXPECT_EQ(5 + 60 + 1, OSYS::ListFiles(Root().c_str(), "*.*", &list, true));
    std::vector<std::string> items = Items(list);
    EXPECT_NE(items.end(), std::find(items.begin(), items.end(), In(rel + "\\leaf")));
}

TEST_F(FileTree, CopyCreatesDirectoriesBeforeTheirContents)
{
    std::string target = (base_ / "copy").string();
    EXPECT_TRUE(OSYS::CopyTree(Root().c_str(), target.c_str(), "*.*", true, false));
    for (const char* rel : {"a", "b", "d/x", "notes.txt"})
        EXPECT_TRUE(fs::is_regular_file(base_ / "copy" / rel)) << rel;
    EXPECT_FALSE(fs::exists(base_ / "copy" / ".hidden"));

    // Again: refused where a file exists, allowed when overwriting.
    EXPECT_FALSE(OSYS::CopyTree(Root().c_str(), target.c_str(), "*.*", true, true));
    Touch(root_ / "a", "new");
    EXPECT_TRUE(OSYS::CopyTree(Root().c_str(), target.c_str(), "*.*", true, false));
    std::ifstream in(base_ / "copy" / "a");
    std::string content;
    in >> content;
    EXPECT_EQ("new", content);

    // A trailing separator on either side changes nothing.
    std::string second = (base_ / "second").string() + "\\";
    EXPECT_TRUE(OSYS::CopyTree((Root() + "\\").c_str(), second.c_str(), "*.*", true, false));
    EXPECT_TRUE(fs::is_regular_file(base_ / "second" / "d" / "x"));
}

TEST_F(FileTree, CopyGoesOnPastAFileItCannotReplace)
{
    std::string target = (base_ / "copy").string();
    ASSERT_TRUE(OSYS::CopyTree(Root().c_str(), target.c_str(), "*.*", true, false));
    // A directory where the file a should go cannot be replaced by a file.
    fs::remove(base_ / "copy" / "a");
    fs::create_directory(base_ / "copy" / "a");
    Touch(root_ / "b", "changed");
    EXPECT_FALSE(OSYS::CopyTree(Root().c_str(), target.c_str(), "*.*", true, false));
    std::ifstream in(base_ / "copy" / "b");
    std::string content;
    in >> content;
    EXPECT_EQ("changed", content);
}

TEST_F(FileTree, DeleteRemovesTheTree)
{
    // a, b, notes.txt and d\x are deleted; d, .hidden is not listed so root stays.
    EXPECT_EQ(2, OSYS::DeleteTree(Root().c_str(), "*.*", true));
    EXPECT_FALSE(fs::exists(root_ / "d"));
    EXPECT_FALSE(fs::exists(root_ / "a"));
    EXPECT_TRUE(fs::exists(root_ / ".hidden" / "h"));
    fs::remove_all(root_ / ".hidden");
    EXPECT_EQ(1, OSYS::DeleteTree(Root().c_str(), "*.*", true));
    EXPECT_FALSE(fs::exists(root_));
}

TEST_F(FileTree, DeleteLeavesAReadOnlyFileAndItsDirectories)
{
    MakeReadOnly(root_ / "d" / "x", true);
    EXPECT_EQ(2, OSYS::DeleteTree(Root().c_str(), "*.*", true));
    EXPECT_TRUE(fs::exists(root_ / "d" / "x"));
    EXPECT_FALSE(fs::exists(root_ / "a"));
    EXPECT_FALSE(fs::exists(root_ / "notes.txt"));
}

TEST_F(FileTree, DeleteRefusesRootsAndWellKnownFolders)
{
    fs::path temp = fs::temp_directory_path();
    std::string tempText = temp.string();
    while (tempText.size() > 1 && (tempText.back() == '\\' || tempText.back() == '/'))
        tempText.pop_back();
    // A file that a wrongly allowed deletion of the temporary folder would take.
    std::string sentinel = "osysfile_sentinel.tmp";
    Touch(temp / sentinel);

    std::vector<std::string> refused = {
        "",
        temp.root_path().string(),                 // C:\ or /
        tempText,                                  // the temporary folder itself
        tempText + "\\",                           // also with a separator
        tempText + "\\osysfile_test\\..",          // also reached through ".."
        fs::path(tempText).parent_path().string(), // a folder holding a protected one
    };
    ASSERTLOG asserts;
    for (const std::string& dir : refused) {
        EXPECT_TRUE(OSYS::IsProtectedFolder(dir.c_str())) << dir;
        EXPECT_EQ(0, OSYS::DeleteTree(dir.c_str(), sentinel.c_str(), false)) << dir;
    }
    EXPECT_EQ(0, OSYS::DeleteTree(nullptr, "*.*", true));
    EXPECT_EQ(static_cast<int>(refused.size()) + 1, asserts.Count("mayDelete"));
    EXPECT_TRUE(fs::exists(temp / sentinel));
    fs::remove(temp / sentinel);

    EXPECT_FALSE(OSYS::IsProtectedFolder(Root().c_str()));   // below the temporary folder is fine
}

// Photos outside the tree, reached from it by a folder link and a file link.
class LinkedTree : public FileTree {
protected:
    void SetUp() override
    {
        FileTree::SetUp();
        photos_ = base_ / "photos";
        fs::create_directories(photos_ / "sub");
        Touch(photos_ / "keep.jpg");
        Touch(photos_ / "sub" / "keep2.jpg");
        ASSERT_TRUE(MakeLink(photos_, root_ / "Data"));
        ASSERT_TRUE(MakeLink(photos_ / "keep.jpg", root_ / "d" / "pic.jpg"));
    }
    void TearDown() override
    {
        for (const fs::path& link : {root_ / "Data", root_ / "d" / "pic.jpg", root_ / "tmp"})
            RemoveLink(link);
        FileTree::TearDown();
    }
    bool PhotosIntact() const
    {
        return fs::exists(photos_ / "keep.jpg") && fs::exists(photos_ / "sub" / "keep2.jpg");
    }
    fs::path photos_;
};

TEST_F(LinkedTree, ListingNeverEntersALink)
{
    DYNARRAY list;
    OSYS::ListFiles(Root().c_str(), "*.*", &list, true);
    std::vector<std::string> items = Items(list);
    EXPECT_EQ(1, std::count(items.begin(), items.end(), In("Data"))) << ::testing::PrintToString(items);
    for (const std::string& item : items)
        EXPECT_EQ(std::string::npos, item.find("keep")) << item;
}

// Wine 8 cannot delete a link itself: every deletion through it reaches the
// target. There the links must stay; elsewhere they go.
bool LinksCanBeRemoved()
{
#ifdef _WIN32
    return outside::UnixPath("C:\\").empty();
#else
    return true;
#endif
}

TEST_F(LinkedTree, DeletionRemovesTheLinksAndNothingBehindThem)
{
    OSYS::DeleteTree(Root().c_str(), "*.*", true);
    EXPECT_TRUE(PhotosIntact());
    EXPECT_FALSE(fs::exists(root_ / "a"));
    EXPECT_EQ(!LinksCanBeRemoved(), OSYS::FileExists(In("Data").c_str()));
    EXPECT_EQ(!LinksCanBeRemoved(), OSYS::FileExists(In("d\\pic.jpg").c_str()));
    EXPECT_EQ(!LinksCanBeRemoved(), fs::exists(root_ / "d"));
    EXPECT_TRUE(fs::exists(root_ / ".hidden" / "h"));   // not listed, so the root stays

    // Asked to delete the link itself: at most the link goes, the photos stay.
    if (!OSYS::FileExists(In("Data").c_str())) {
        ASSERT_TRUE(MakeLink(photos_, root_ / "Data"));
    }
    OSYS::DeleteTree(In("Data").c_str(), "*.*", true);
    EXPECT_EQ(!LinksCanBeRemoved(), OSYS::FileExists(In("Data").c_str()));
    EXPECT_TRUE(PhotosIntact());
}

TEST_F(LinkedTree, AProtectedFolderReachedThroughALinkIsRefused)
{
    fs::path temp = fs::temp_directory_path();
    std::string sentinel = "osysfile_link_sentinel.tmp";
    Touch(temp / sentinel);
    ASSERT_TRUE(MakeLink(temp, root_ / "tmp"));
    ASSERTLOG asserts;
    EXPECT_TRUE(OSYS::IsProtectedFolder(In("tmp").c_str()));
    EXPECT_EQ(0, OSYS::DeleteTree(In("tmp").c_str(), sentinel.c_str(), false));
    EXPECT_EQ(1, asserts.Count("mayDelete"));
    EXPECT_TRUE(fs::exists(temp / sentinel));
    fs::remove(temp / sentinel);
}

TEST_F(LinkedTree, AFolderBelowALinkIsDeletedWhereTheLinkLeads)
{
    // Data\sub is photos\sub: below the folder asked for once the link is resolved.
    EXPECT_EQ(1, OSYS::DeleteTree(In("Data\\sub").c_str(), "*.*", true));
    EXPECT_FALSE(fs::exists(photos_ / "sub"));
    EXPECT_TRUE(fs::exists(photos_ / "keep.jpg"));
}

// A file set answers for its files under any of their names, and for no other
// file, however alike.
TEST_F(LinkedTree, FileSetKnowsItsFilesByAnyName)
{
    std::error_code error;
    fs::create_hard_link(root_ / "a", root_ / "hard", error);
    ASSERT_FALSE(error) << error.message();
    std::string keep = (photos_ / "keep.jpg").string();
    OSYS::FILESET set({STRING(In("a").c_str()), STRING(keep.c_str())});
    EXPECT_EQ(2, set.Count());
    struct {
        std::string path;
        bool held;
    } cases[] = {
        {In("a"), true},                // as the set names it
        {In("d\\..\\a"), true},         // another spelling
        {In("hard"), true},             // a hard link
        {In("d\\pic.jpg"), true},       // a file link to keep.jpg
        {In("Data\\keep.jpg"), true},   // through a folder link
        {In("b"), false},               // the same content is not the same file
        {In("missing"), false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.held, set.Holds(c.path.c_str())) << c.path;
    EXPECT_FALSE(set.Holds(nullptr));
    EXPECT_FALSE(OSYS::FILESET().Holds(In("a").c_str()));
}

TEST_F(FileTree, MakeDirectoriesCreatesEveryLevel)
{
    std::string path = In("new\\one\\two");
    EXPECT_TRUE(OSYS::MakeDirectories(path.c_str()));
    EXPECT_TRUE(fs::is_directory(root_ / "new" / "one" / "two"));
    EXPECT_TRUE(OSYS::MakeDirectories(path.c_str()));               // already there
    EXPECT_TRUE(OSYS::MakeDirectories((path + "\\").c_str()));      // trailing separator
    EXPECT_FALSE(OSYS::MakeDirectories(In("a\\below-a-file").c_str()));
    EXPECT_FALSE(OSYS::MakeDirectories(""));
}

TEST_F(FileTree, OverlongPathsFailCleanly)
{
    std::string longName(600, 'L');
    std::string longPath = In(longName + "\\" + longName);
    OSYS::MakeDirectories(longPath.c_str());   // may fail on Win32, must not overflow
    EXPECT_EQ(0, OSYS::ListFiles(longPath.c_str(), "*.*", nullptr, true));
    FILENAME f(longPath.c_str(), longName.c_str());
    EXPECT_EQ(longName, Text(f.NamePart()));
    EXPECT_FALSE(f.Exists());
    STRING directory = OSYS::GetPathDirectory(f);
    EXPECT_EQ(longPath, Text(directory));
}
