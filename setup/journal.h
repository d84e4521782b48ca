// journal: what the installer's copy step changed, so that a copy step that
// does not finish can be undone and the machine left as it was.
//
// The journal lives in a folder of its own inside the destination: a small
// text file of records plus the files that were moved aside to make room for
// new ones (a rename on the same volume keeps their bytes, times and
// attributes). The extraction's temporary files are written there too, so
// nothing of an interrupted copy is left elsewhere. A pointer file in a folder
// of the caller's choosing (the TEMP folder) names the destination, so that
// the next start of setup for the same product finds a journal that a killed
// setup left behind and undoes it.
//
// Records are written before a change that destroys something (an existing
// file moved aside, the uninstall entry written) and after one that only adds
// (a new file or folder): a journal read after a kill never undoes more than
// was done, and at worst leaves one new file or folder behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "inuse.h"
#include "zipfs.h"

// A registry value of the uninstall entry as it was: name, type and raw bytes.
struct JOURNALVALUE {
    std::string Name;
    unsigned long Type = 0;
    std::string Data;
};
using JOURNALVALUES = std::vector<JOURNALVALUE>;

// The uninstall entry's key, read before it is written and put back by a
// rollback. Key names are those below the system's uninstall key.
class JOURNALREGISTRY {
public:
    virtual ~JOURNALREGISTRY() = default;
    // False when there is no such key.
    virtual bool ReadEntry(const std::string& key, JOURNALVALUES& values) = 0;
    // True when the key is gone afterwards.
    virtual bool RemoveEntry(const std::string& key) = 0;
    // Afterwards the key holds exactly these values.
    virtual bool RestoreEntry(const std::string& key, const JOURNALVALUES& values) = 0;
};

enum JOURNALKIND {
    JOURNAL_ROOT,       // a folder made for the destination; Name: levels above it ("0": itself)
    JOURNAL_FOLDER,     // a folder made
    JOURNAL_FILE,       // a file made where no file of that name was
    JOURNAL_REPLACED,   // an existing file moved aside, a new one in its place
    JOURNAL_ENTRY,      // the uninstall entry written; Existed and Values: how it was
    JOURNAL_LATER,      // a held file: the new one waits beside it (Aside, same folder) for the restart
};

struct JOURNALENTRY {
    JOURNALKIND Kind = JOURNAL_FILE;
    std::string Name;    // below the destination, "/" between folders; the key for an entry
    std::string Aside;   // JOURNAL_REPLACED: the old file's name in the journal folder;
                         // JOURNAL_LATER: the waiting file's name below the destination
    bool Existed = false;
    JOURNALVALUES Values;
};

class JOURNAL : public zipfs::CHANGES {
public:
    // root: the destination folder. pointerFile: where the next start looks
    // for an unfinished journal of this product; empty: nowhere. product: the
    // uninstall entry's key, the only one a journal may touch. registry: the
    // uninstall entries; null when there is none to journal.
    JOURNAL(const std::string& root, const std::string& pointerFile, const std::string& product,
            JOURNALREGISTRY* registry);
    ~JOURNAL() override;
    JOURNAL(const JOURNAL&) = delete;
    JOURNAL& operator=(const JOURNAL&) = delete;

    // Makes the destination (journaled) and the journal folder and opens the
    // journal. What an earlier rollback there could not undo is taken over.
    // False, with a log line, when the journal cannot be kept: the copy then
    // goes on without one.
    bool Begin();
    bool IsOpen() const { return file != nullptr; }

    // zipfs::CHANGES: the kit's folders and files.
    const std::string& TempFolder() const override { return folder; }
    void FolderMade(const std::string& path) override;
    void FileMade(const std::string& path) override;
    ASIDE MoveAside(const std::string& path) override;
    bool PlaceAtRestart(const std::string& path, const std::string& temp, std::string& placed) override;

    // The files (full paths) that running programs hold: their new versions
    // wait for the restart, queued in queue. A rollback takes the queued
    // renames back, so nothing of an undone copy happens at the restart.
    void ReplaceAtRestart(const std::vector<std::string>& held, RESTARTQUEUE* queue);
    // What waits for the restart: the names below the destination, each with
    // the name its new version waits under, "name;waiting" ("/" between folders).
    std::vector<std::string> WaitingForRestart() const;

    // Before the uninstall entry is written: how it is now.
    void EntryWriting();

    // Undoes everything in reverse order. Returns the files (full paths) that
    // could not be put back; they stay in the journal for the next start.
    std::vector<std::string> Rollback();
    // The copy is complete: the moved-aside files and the journal go.
    void Commit();

    const std::vector<JOURNALENTRY>& Entries() const { return entries; }
    const std::string& Folder() const { return folder; }

    // The journal folder inside a destination.
    static std::string FolderIn(const std::string& root);

    // The next start's part: when pointerFile names an unfinished journal of
    // product, undoes it. True when there was one; failed receives the files
    // that could not be put back.
    // restartQueue: where the renames it queued for the restart are taken back.
    static bool Recover(const std::string& pointerFile, const std::string& product, JOURNALREGISTRY* registry,
                        std::vector<std::string>& failed, RESTARTQUEUE* restartQueue = nullptr);

private:
    std::string Relative(const std::string& path) const;
    std::string Full(const std::string& name) const;
    bool Append(const JOURNALENTRY& entry);
    bool Load();
    bool Undo(const JOURNALENTRY& entry, std::vector<std::string>& failed);
    bool MakeRoot();
    void Close();
    void RemoveStrays(const std::vector<JOURNALENTRY>& keep);
    void Finish(const std::vector<JOURNALENTRY>& left);

    std::string root, folder, pointer, product;
    JOURNALREGISTRY* registry;
    std::FILE* file = nullptr;
    unsigned nextAside = 1;
    size_t wholeLength = 0;   // of the journal read by Load, through its last line end
    std::vector<JOURNALENTRY> entries;
    std::unordered_set<std::string> touched;   // names this run made or replaced
    std::unordered_set<std::string> later;     // held names whose new versions wait for the restart
    RESTARTQUEUE* queue = nullptr;
};
