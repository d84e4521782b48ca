// unzipper: list and extract the members of one archive for the copy worker.
#include "unzipper.h"

#include "osysfile.h"
#include "torvo.h"
#include "ziparchive.h"

#include <string>

namespace {

// A STRING for a "%s" of the log.

// Archive names and list elements use "/" between folders, whatever wrote them.
STRING WithSlashes(const char* text)
{
    STRING s(text ? text : "");
    s.Replace("\\", "/");
    return s;
}

// The question text: the format's first "%s" replaced by what, "%%" by "%".
// Done by hand because the format comes from a language library: a stray "%"
// in a translation must not reach printf.
STRING FormatQuestion(const STRING& format, const STRING& what)
{
    STRING out("");
    bool used = false;
    const char* f = format.NotNull() ? static_cast<const char*>(format) : "";
    for (; *f; ++f) {
        if (f[0] == '%' && f[1] == 's' && !used) {
            out += what;
            used = true;
            ++f;
        } else if (f[0] == '%' && f[1] == '%') {
            out += '%';
            ++f;
        } else {
            out += *f;
        }
    }
    return out;
}

// True when the first ";" field of some element of list equals name, ignoring
// case; element receives the first such element.
bool FindElement(const STRING& list, const STRING& name, STRING& element)
{
    for (int i = 0;; ++i) {
        element = list.Token(i, "|");
        if (!element.NotNull())
            return false;
        if (element.Token(0, ";") == name)
            return true;
    }
}

} // namespace

UNZIPPER::UNZIPPER(const char* archivePath, const char* ask, const char* protect, UNZIPQUESTION* asker)
    : archiveName(archivePath ? archivePath : ""), askList(WithSlashes(ask)), protectList(WithSlashes(protect)),
      question(asker), archive(new ZIPARCHIVE)
{
    ZIPERROR error = archive->Open(archiveName);
    listed = error == ZIPERROR_NONE;
    if (!listed) {
        lastError = archive->LastError().c_str();
        LogLine("UNZIPPER::UNZIPPER %s: %s: %s\n", archiveName.Text(), ZipErrorName(error),
                archive->LastError().c_str());
    } else {
        LogLine("UNZIPPER::UNZIPPER %s: %d members, %llu bytes\n", archiveName.Text(), Count(), Total());
        // Whether a listed member replaces a file is known only at its turn.
        if (protectList.Length() > 0 || askList.Length() > 0) {
            STRING name, element;
            for (size_t i = 0; i < archive->Count(); ++i) {
                const std::string& n = archive->Member(i).Name;
                name.Make(static_cast<int>(n.size()), n.data());
                if (FindElement(protectList, name, element) || FindElement(askList, name, element))
                    archive->DecideAtTurn(i);
            }
        }
    }
    // A missing or damaged archive happens in the field: the caller asks the
    // user what to do, so the check is only written down.
    AssertHandler(listed, "error==FALSE", __FILE__, __LINE__, archiveName, 1);
}

UNZIPPER::~UNZIPPER() = default;

void UNZIPPER::SetChanges(zipfs::CHANGES* changes) { archive->SetChanges(changes); }

int UNZIPPER::Count() const { return static_cast<int>(archive->Count()); }

unsigned long long UNZIPPER::Total() const { return archive->TotalSize(); }

unsigned long long UNZIPPER::HandOut(STRING& name)
{
    if (position < 0 || static_cast<size_t>(position) >= archive->Count()) {
        name = "";
        return 0;
    }
    const ZIPMEMBER& m = archive->Member(static_cast<size_t>(position++));
    name.Make(static_cast<int>(m.Name.size()), m.Name.data());
    return m.Size;
}

unsigned long long UNZIPPER::First(STRING& name)
{
    position = 0;
    return HandOut(name);
}

unsigned long long UNZIPPER::Next(STRING& name) { return HandOut(name); }

// The protect list keeps an existing file without a word; the ask list keeps it
// when the user says No.
bool UNZIPPER::MayReplace(const STRING& name, const STRING& target)
{
    // Every element names the same file, so only the first match counts.
    STRING element;
    if (FindElement(protectList, name, element) && zipfs::Exists(std::string(target))) {
        LogLine("UNZIPPER::Extract %s is protected and exists: kept\n", target.Text());
        return false;
    }
    if (!FindElement(askList, name, element) || !zipfs::Exists(std::string(target)))
        return true;
    STRING what = element.Token(1, ";");
    if (!what.NotNull() || what.Length() == 0)
        what = name;
    if (question == nullptr) {
        LogLine("UNZIPPER::Extract %s exists, nobody to ask: kept\n", target.Text());
        return false;
    }
    STRING text = FormatQuestion(question->Text(UNZIP_STRING_REPLACEQUESTION), what);
    bool yes = question->AskYesNo(question->Text(UNZIP_STRING_REPLACECAPTION), text);
    LogLine("UNZIPPER::Extract %s exists, replace? %s\n", target.Text(), yes ? "Yes" : "No");
    return yes;
}

int UNZIPPER::Extract(const char* memberName, const char* destination, int* ran)
{
    STRING name = WithSlashes(memberName);
    STRING folder(destination ? destination : "");
    lastError = "";
    if (ran)
        *ran = 1;
    if (!ZipNameIsSafe(std::string_view(name, name.Length()))) {
        lastError = STRING("\"") || name || "\" would be written outside the folder";
        LogLine("UNZIPPER::Extract %s: %s\n", name.Text(), lastError.Text());
        return 0;
    }
    STRING target = OSYS::JoinPath(folder, name, zipfs::kSeparator);
    if (!MayReplace(name, target)) {
        if (ran)
            *ran = 0;
        return 1;
    }

    long long index = archive->Find(std::string_view(name, name.Length()), position > 0 ? position - 1 : 0);
    ZIPERROR error = index < 0 ? ZIPERROR_NOTFOUND : archive->Extract(static_cast<size_t>(index), std::string(folder));
    if (error == ZIPERROR_NONE) {
        LogLineLevel(8, "UNZIPPER::Extract %s\n", target.Text());
        return 1;
    }
    lastError = ZipErrorName(error);
    if (error != ZIPERROR_NOTFOUND) {
        lastError += ": ";
        lastError += archive->LastError().c_str();
    }
    LogLine("UNZIPPER::Extract %s from %s: %s\n", name.Text(), archiveName.Text(),
            lastError.Text());
    return 0;
}
