// The copy step's journal: sequences of changes made through the kit's real
// file calls, then undone (in process, or by the next start after a kill) or
// kept, compared with a snapshot of the folder taken before.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "journal.h"
#include "zipfs.h"
#include "entrymap.h"
#include "filebytes.h"

namespace fs = std::filesystem;

namespace {

// remove_all, read-only files included (Windows refuses to delete those).
void RemoveAll(const fs::path& root)
{
    std::error_code ec;
    if (fs::exists(root, ec))
        for (const auto& item : fs::recursive_directory_iterator(root, ec))
            fs::permissions(item.path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
}

// Everything of a folder a rollback must give back: names, bytes, times and
// the read-only bit.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> all;
    if (!fs::exists(root))
        return all;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(item.path(), root).generic_string();
        if (item.is_directory()) {
            all[name] = "<folder>";
            continue;
        }
        auto stamp = fs::last_write_time(item.path()).time_since_epoch().count();
        bool readOnly = (fs::status(item.path()).permissions() & fs::perms::owner_write) == fs::perms::none;
        all[name] = ReadAll(item.path()) + " @" + std::to_string(stamp) + (readOnly ? " ro" : "");
    }
    return all;
}

// The uninstall entries, as the registry keeps them.
class ENTRIES : public ENTRYMAP<JOURNALREGISTRY> {
public:
    std::string Dump()
    {
        std::string text;
        for (const auto& k : entries)
            for (const JOURNALVALUE& v : k.second)
                text += k.first + "\\" + v.Name + "=" + std::to_string(v.Type) + ":" + v.Data + ";";
        return text;
    }
};

class JournalTest : public ::testing::Test {
public:
    void SetUp() override
    {
        static int counter = 0;
        base = fs::temp_directory_path() / ("journal_test_" + std::to_string(counter++) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        RemoveAll(base);
        fs::create_directories(base / "temp");
        dest = base / "programs" / "Tool";
        pointer = (base / "temp" / "setup-Tool.rollback").string();
    }
    void TearDown() override { RemoveAll(base); }

    // A product installed before: two files (one read-only, both with an
    // old time), a folder, an uninstall entry with a string and a number.
    void PreviousInstallation()
    {
        fs::create_directories(dest / "bin");
        WriteAll(dest / "bin" / "app.exe", "old program");
        WriteAll(dest / "readme.txt", "old readme");
        WriteAll(dest / "user.ini", "the user's settings");
        auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
        fs::last_write_time(dest / "bin" / "app.exe", old);
        fs::last_write_time(dest / "readme.txt", old);
        fs::permissions(dest / "readme.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        registry.entries["Tool"] = {{"UninstallFiles", 1, "|bin/app.exe|readme.txt"}, {"EstimatedSize", 4, "\x10\0\0\0"}};
    }

    // A file written the way the kit writes it.
    bool Put(JOURNAL& journal, const std::string& name, const std::string& bytes)
    {
        zipfs::OUTPUT out;
        zipfs::STAMP stamp;
        stamp.readOnly = name == "readme.txt";
        std::string path = (dest / name).make_preferred().string();
        return out.Create(path, stamp, &journal) && out.Write(bytes.data(), bytes.size()) && out.Commit();
    }
    bool Folder(JOURNAL& journal, const std::string& name)
    {
        return zipfs::MakeDirectory((dest / name).make_preferred().string(), &journal);
    }
    void Register(JOURNAL& journal)
    {
        journal.EntryWriting();
        registry.entries["Tool"] = {{"UninstallFiles", 1, "|bin/app.exe|readme.txt|new.dll"}};
    }

    std::string Dest() { return dest.make_preferred().string(); }

    fs::path base, dest;
    std::string pointer;
    ENTRIES registry;
};

// Sequences of changes over an earlier installation and over none: undone,
// everything is as before; kept, the new state stays and nothing of the
// journal is left.
TEST_F(JournalTest, ChangesAreUndoneOrKept)
{
    using STEPS = std::function<void(JournalTest&, JOURNAL&)>;
    struct CASE {
        const char* what;
        bool previous;
        STEPS steps;
        std::vector<std::string> records;
    } cases[] = {
        {"new files in new folders", false,
         [](JournalTest& t, JOURNAL& j) {
             ASSERT_TRUE(t.Folder(j, "bin"));
             ASSERT_TRUE(t.Put(j, "bin/app.exe", "new program"));
             ASSERT_TRUE(t.Put(j, "readme.txt", "new readme"));
         },
         {"root 1", "root 0", "folder bin", "file bin/app.exe", "file readme.txt"}},
        {"replaced files keep bytes, time and read-only bit", true,
         [](JournalTest& t, JOURNAL& j) {
             ASSERT_TRUE(t.Folder(j, "bin"));   // there already: nothing to journal
             ASSERT_TRUE(t.Put(j, "bin/app.exe", "new program"));
             ASSERT_TRUE(t.Put(j, "readme.txt", "new readme"));
             ASSERT_TRUE(t.Put(j, "new.dll", "new library"));
         },
         {"replaced bin/app.exe 1-app.exe", "replaced readme.txt 2-readme.txt", "file new.dll"}},
        {"a name written twice is moved aside once", true,
         [](JournalTest& t, JOURNAL& j) {
             ASSERT_TRUE(t.Put(j, "readme.txt", "product readme"));
             ASSERT_TRUE(t.Put(j, "readme.txt", "custom readme"));
             ASSERT_TRUE(t.Put(j, "extra.dat", "one"));
             ASSERT_TRUE(t.Put(j, "extra.dat", "two"));
         },
         {"replaced readme.txt 1-readme.txt", "file extra.dat"}},
        {"the uninstall entry over an earlier one", true,
         [](JournalTest& t, JOURNAL& j) {
             ASSERT_TRUE(t.Put(j, "new.dll", "new library"));
             t.Register(j);
         },
         {"file new.dll", "entry Tool 1"}},
        {"the first uninstall entry", false,
         [](JournalTest& t, JOURNAL& j) {
             ASSERT_TRUE(t.Put(j, "new.dll", "new library"));
             t.Register(j);
         },
         {"root 1", "root 0", "file new.dll", "entry Tool 0"}},
    };
    for (bool keep : {false, true}) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (keep ? ", kept" : ", undone"));
            RemoveAll(base / "programs");
            registry.entries.clear();
            if (c.previous)
                PreviousInstallation();
            auto before = Snapshot(base);
            std::string entryBefore = registry.Dump();

            JOURNAL journal(Dest(), pointer, "Tool", &registry);
            ASSERT_TRUE(journal.Begin());
            EXPECT_TRUE(fs::exists(pointer));
            c.steps(*this, journal);
            std::vector<std::string> records;
            for (const JOURNALENTRY& e : journal.Entries())
                records.push_back((e.Kind == JOURNAL_ROOT       ? "root "
                                   : e.Kind == JOURNAL_FOLDER   ? "folder "
                                   : e.Kind == JOURNAL_FILE     ? "file "
                                   : e.Kind == JOURNAL_REPLACED ? "replaced "
                                                                : "entry ") +
                                  e.Name + (e.Aside.empty() ? "" : " " + e.Aside) +
                                  (e.Kind == JOURNAL_ENTRY ? (e.Existed ? " 1" : " 0") : ""));
            EXPECT_EQ(records, c.records);
            auto after = Snapshot(base);

            if (keep) {
                journal.Commit();
                after.erase("temp/setup-Tool.rollback");
                for (auto it = after.begin(); it != after.end();)
                    it = it->first.find("~setup-rollback") != std::string::npos ? after.erase(it) : std::next(it);
                EXPECT_EQ(Snapshot(base), after);
            } else {
                EXPECT_EQ(journal.Rollback(), std::vector<std::string>());
                EXPECT_EQ(Snapshot(base), before);
                EXPECT_EQ(registry.Dump(), entryBefore);
            }
            EXPECT_FALSE(fs::exists(pointer));
            EXPECT_FALSE(fs::exists(dest / "~setup-rollback"));
        }
    }
}

// A setup killed half way: its journal and moved-aside files are on disk, a
// write was cut short, and the next start undoes it all.
TEST_F(JournalTest, TheNextStartUndoesAKilledCopy)
{
    PreviousInstallation();
    auto before = Snapshot(base);
    {
        JOURNAL journal(Dest(), pointer, "Tool", &registry);
        ASSERT_TRUE(journal.Begin());
        ASSERT_TRUE(Folder(journal, "data"));
        ASSERT_TRUE(Put(journal, "data/new.bin", "new"));
        ASSERT_TRUE(Put(journal, "bin/app.exe", "new program"));
        Register(journal);
    }
    // A member half written when the process died: its temporary file.
    WriteAll(dest / "~setup-rollback" / "~unz1f.tmp", "half");
    // And a record cut short by the kill.
    std::ofstream(dest / "~setup-rollback" / "journal.txt", std::ios::app) << "file data/x";

    std::vector<std::string> failed;
    EXPECT_FALSE(JOURNAL::Recover(pointer, "Other", &registry, failed));   // another product's start
    EXPECT_TRUE(fs::exists(dest / "data" / "new.bin"));
    ASSERT_TRUE(JOURNAL::Recover(pointer, "Tool", &registry, failed));
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(Snapshot(base), before);
    EXPECT_EQ(registry.entries["Tool"].size(), 2u);
    EXPECT_FALSE(JOURNAL::Recover(pointer, "Tool", &registry, failed));   // once only
}

// A journal taken over by the next copy goes on after its last whole record:
// the one cut short by the kill is written over, not glued to the next, and
// a later start still reads and undoes all of it.
TEST_F(JournalTest, AJournalTakenOverGoesOnAfterItsLastWholeRecord)
{
    PreviousInstallation();
    auto before = Snapshot(base);
    {
        JOURNAL journal(Dest(), pointer, "Tool", &registry);
        ASSERT_TRUE(journal.Begin());
        ASSERT_TRUE(Put(journal, "bin/app.exe", "new program"));
    }
    std::ofstream(dest / "~setup-rollback" / "journal.txt", std::ios::app) << "file data/x";
    {
        JOURNAL journal(Dest(), pointer, "Tool", &registry);
        ASSERT_TRUE(journal.Begin());
        EXPECT_EQ(journal.Entries().size(), 1u);
        ASSERT_TRUE(Folder(journal, "data"));
        ASSERT_TRUE(Put(journal, "data/new.bin", "new"));
    }
    std::vector<std::string> failed;
    ASSERT_TRUE(JOURNAL::Recover(pointer, "Tool", &registry, failed));
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(Snapshot(base), before);
}

// What cannot be put back is named, stays in the journal, and the next
// start tries again; the rest is undone meanwhile.
TEST_F(JournalTest, WhatCannotBeUndoneIsNamedAndTriedAgain)
{
    PreviousInstallation();
    auto before = Snapshot(base);
    JOURNAL journal(Dest(), pointer, "Tool", &registry);
    ASSERT_TRUE(journal.Begin());
    ASSERT_TRUE(Put(journal, "bin/app.exe", "new program"));
    ASSERT_TRUE(Put(journal, "new.dll", "new library"));
    // Something in the way of both undos: folders where the new files were.
    fs::remove(dest / "bin" / "app.exe");
    fs::create_directories(dest / "bin" / "app.exe" / "in use");
    fs::remove(dest / "new.dll");
    fs::create_directories(dest / "new.dll" / "in use");

    std::vector<std::string> failed = journal.Rollback();
    EXPECT_EQ(failed, (std::vector<std::string>{Dest() + zipfs::kSeparator + "new.dll",
                                                (dest / "bin" / "app.exe").make_preferred().string()}));
    EXPECT_EQ(ReadAll(dest / "readme.txt"), "old readme");
    EXPECT_TRUE(fs::exists(pointer));

    fs::remove_all(dest / "bin" / "app.exe");
    fs::remove_all(dest / "new.dll");
    ASSERT_TRUE(JOURNAL::Recover(pointer, "Tool", &registry, failed));
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(Snapshot(base), before);
}

// The journal is a file on disk: records naming places outside the
// destination, or another product's entry, make it unreadable and it is
// left alone rather than obeyed.
TEST_F(JournalTest, AForeignOrDamagedJournalIsNotObeyed)
{
    const char* records[] = {"file ../outside.txt", "file /etc/passwd", "replaced a.txt ../a", "folder C:/x",
                             "entry 4f74686572 0", "root 99", "delete everything"};
    for (const char* record : records) {
        SCOPED_TRACE(record);
        RemoveAll(base / "programs");
        fs::create_directories(dest / "~setup-rollback");
        WriteAll(base / "programs" / "outside.txt", "keep");
        std::string line = record;
        std::replace(line.begin(), line.end(), ' ', '\t');
        std::string root = Dest();
        std::string hexTool = "546f6f6c";
        WriteAll(dest / "~setup-rollback" / "journal.txt", "SETUPJOURNAL 1\t" + root + "\t" + hexTool + "\n" + line + "\n");
        WriteAll(pointer, root + "\n");
        registry.entries["Other"] = {{"AppName", 1, "Other"}};
        std::vector<std::string> failed;
        EXPECT_FALSE(JOURNAL::Recover(pointer, "Tool", &registry, failed));
        EXPECT_EQ(ReadAll(base / "programs" / "outside.txt"), "keep");
        EXPECT_EQ(registry.entries.count("Other"), 1u);
        EXPECT_TRUE(fs::exists(dest / "~setup-rollback" / "journal.txt"));
    }
}

} // namespace

// The system's renames at the next start, as a list.
class QUEUE : public RESTARTQUEUE {
public:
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
        ops.erase(std::remove_if(ops.begin(), ops.end(),
                                 [&](const std::string& op) { return op.compare(0, path.size() + 1, path + ">") == 0; }),
                  ops.end());
        return true;
    }
    std::vector<std::string> ops;
};

// A held file's new version waits beside it for the restart. Kept, it stays
// queued and the journal names it; undone in process or by the next start
// after a kill, nothing of it is left and nothing happens at the restart.
TEST_F(JournalTest, AReplacementAtTheRestartIsQueuedAndTakenBack)
{
    enum { KEEP, UNDO, KILL };
    for (int ending : {KEEP, UNDO, KILL}) {
        SetUp();
        PreviousInstallation();
        auto before = Snapshot(base);
        QUEUE queue;
        std::string held = (dest / "bin" / "app.exe").make_preferred().string();
        std::string placed;
        {
            JOURNAL journal(Dest(), pointer, "Tool", &registry);
            ASSERT_TRUE(journal.Begin());
            journal.ReplaceAtRestart({held}, &queue);
            // The kit's finished temporary file, as OUTPUT hands it over.
            std::string temp = journal.Folder() + zipfs::kSeparator + "~unz1.tmp";
            WriteAll(temp, "new program");
            ASSERT_TRUE(journal.PlaceAtRestart(held, temp, placed));
            EXPECT_EQ(placed, held + ".~setup1");
            EXPECT_EQ(ReadAll(placed), "new program");
            EXPECT_EQ(ReadAll(held), "old program");
            EXPECT_EQ(queue.ops, std::vector<std::string>{placed + ">" + held});
            EXPECT_EQ(journal.WaitingForRestart(), std::vector<std::string>{"bin/app.exe;bin/app.exe.~setup1"});
            // A name nobody said was held is not for the restart.
            std::string other = journal.Folder() + zipfs::kSeparator + "~unz2.tmp";
            WriteAll(other, "x");
            std::string none;
            EXPECT_FALSE(journal.PlaceAtRestart((dest / "readme.txt").make_preferred().string(), other, none));
            ASSERT_TRUE(Put(journal, "data.bin", "new data"));
            if (ending == KEEP) {
                journal.Commit();
                EXPECT_EQ(ReadAll(placed), "new program");
                EXPECT_EQ(queue.ops.size(), 1u);
                EXPECT_FALSE(fs::exists(dest / "~setup-rollback"));
                RemoveAll(base);
                continue;
            }
            if (ending == UNDO) {
                EXPECT_TRUE(journal.Rollback().empty());
                EXPECT_TRUE(queue.ops.empty());
                EXPECT_EQ(Snapshot(base), before);
                RemoveAll(base);
                continue;
            }
        }
        std::vector<std::string> failed;
        ASSERT_TRUE(JOURNAL::Recover(pointer, "Tool", &registry, failed, &queue));
        EXPECT_TRUE(failed.empty());
        EXPECT_TRUE(queue.ops.empty());
        EXPECT_EQ(Snapshot(base), before);
        RemoveAll(base);
    }
}
