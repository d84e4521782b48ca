// unzipper: the installer's view of one archive. Lists its members in archive
// order and extracts them one at a time into the destination folder, leaving
// protected files alone and asking before it replaces a file on the ask list.
// The archive is opened and indexed once, in the constructor.
#pragma once

#include "strings.h"

#include <memory>

class ZIPARCHIVE;
namespace zipfs {
class CHANGES;
}

// Language strings of the replace question: a format with one "%s" (the file's
// description) and the message box caption.
enum { UNZIP_STRING_REPLACEQUESTION = 2992, UNZIP_STRING_REPLACECAPTION = 2993 };

// How UNZIPPER reaches the user: the installer shows a message box, tests give a
// fixed answer.
class UNZIPQUESTION {
public:
    virtual ~UNZIPQUESTION() = default;
    // A text of the language library by number.
    virtual STRING Text(int id) = 0;
    // True when the user answered Yes.
    virtual bool AskYesNo(const STRING& caption, const STRING& question) = 0;
};

#ifdef _WIN32
// The installer's question: texts from the language library module, a Yes/No
// message box owned by the active window (win32/unzipper.cpp).
class MESSAGEBOXQUESTION : public UNZIPQUESTION {
public:
    explicit MESSAGEBOXQUESTION(void* languageModule) : module(languageModule) {}
    STRING Text(int id) override;
    bool AskYesNo(const STRING& caption, const STRING& question) override;

private:
    void* module;
};
#endif

class UNZIPPER {
public:
    // archive: path of the ZIP file. askList and protectList: the AskOverwrite and
    // ProtectedFiles values ("|" between elements, ";" between the fields of one;
    // null reads as empty). question: who answers the replace question; without
    // one the unattended answer, No (keep the user's file), is given.
    UNZIPPER(const char* archive, const char* askList, const char* protectList, UNZIPQUESTION* question = nullptr);
    ~UNZIPPER();
    UNZIPPER(const UNZIPPER&) = delete;
    UNZIPPER& operator=(const UNZIPPER&) = delete;

    // False when the archive could not be listed; it then has no members.
    bool IsListed() const { return listed; }
    int Count() const;
    // Sum of the members' uncompressed sizes.
    unsigned long long Total() const;

    // The listing, in archive order, names with "/" between folders. First starts
    // over at the first member; Next hands out the one after the last handed out.
    // Both return that member's uncompressed size; past the last member the name
    // becomes empty and the size is 0.
    unsigned long long First(STRING& name);
    unsigned long long Next(STRING& name);

    // Extracts member name below destination, creating missing folders. Returns 1
    // when the member was extracted or left alone because of the lists, 0 on an
    // extraction error (LastError says why). ran, when given, receives 1 when the
    // extraction was attempted and 0 when the lists kept the existing file.
    int Extract(const char* name, const char* destination, int* ran = nullptr);
    const STRING& LastError() const { return lastError; }

    // Who hears of every folder and file Extract makes or replaces.
    void SetChanges(zipfs::CHANGES* changes);
    // At most n helper threads extract members ahead of their turn (one per
    // processor); 0: none. Before the first Extract.
    void SetWorkers(unsigned n);

    const STRING& ArchiveName() const { return archiveName; }
    const STRING& AskList() const { return askList; }
    const STRING& ProtectList() const { return protectList; }

private:
    unsigned long long HandOut(STRING& name);
    bool MayReplace(const STRING& name, const STRING& target);

    STRING archiveName;
    STRING askList;
    STRING protectList;
    UNZIPQUESTION* question;
    std::unique_ptr<ZIPARCHIVE> archive;
    bool listed = false;
    int position = 0;
    STRING lastError;
};
