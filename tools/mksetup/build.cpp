// build: see build.h.
#include "build.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <thread>

#include "check.h"
#include "keyfile.h"
#include "payload.h"
#include "sign.h"
#include "zipwrite.h"

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A missing key gives an empty string, so callers treat an absent key and an empty one alike.
std::string Get(KEYFILE& config, const char* key)
{
    const STRING& value = config.Values.Value(key);
    return value.NotNull() ? static_cast<const char*>(value) : "";
}

// Splits at '|' and drops empty parts: "a||b|" gives "a" and "b", and "" gives nothing. The
// condition start <= size lets the last part, which ends at the end of the text, be taken too.
std::vector<std::string> ListElements(const std::string& text)
{
    std::vector<std::string> parts;
    for (size_t start = 0; start <= text.size();) {
        size_t end = std::min(text.find('|', start), text.size());
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A path of the description: "\\" or "/" separated, relative to base.
fs::path Resolve(const fs::path& base, std::string value)
{
    std::replace(value.begin(), value.end(), '\\', '/');
    // u8path reads the text as UTF-8; absolute paths are kept as given.
    fs::path p = fs::u8path(value);
    return p.is_absolute() ? p : base / p;
}

// Everything build needs to know, with the description's lines for findings.
struct JOB {
    KEYFILE Description;
    fs::path Source;    // relative paths of the description start here
    fs::path Program;   // setup.exe and its libraries
    fs::path Stage;     // the new setup folder until it is complete
    std::string OutLabel;   // how findings name the setup folder: as the user gave it
    // Options and Findings are borrowed from BuildInto's caller and outlive the job.
    const BUILDOPTIONS* Options = nullptr;
    FINDINGS* Findings = nullptr;
    // Names of the files setup.cfg lists in CopyToDest, in the order they were copied; duplicates
    // are removed later by JoinUnique.
    std::vector<std::string> CopyToDest;

    void Fail(const char* key, const std::string& text)
    {
        // The finding gets the description's line of the key, or 0 when there is no key.
        Findings->Add(Description.Label, key ? Description.LineOf(key) : 0, text);
    }
};

bool CopyInto(JOB& job, const char* key, const fs::path& from, const std::string& name)
{
    std::error_code ec;
    // The target name is the file name alone, so a later copy with the same name replaces an
    // earlier one.
    fs::copy_file(from, job.Stage / fs::u8path(name), fs::copy_options::overwrite_existing, ec);
    if (ec)
        job.Fail(key, "cannot copy " + from.u8string() + ": " + ec.message());
    return !ec;
}

// Packs the folder named by key into archive in the stage. An empty key means no archive and
// counts as success; a folder without files is an error.
bool MakeArchive(JOB& job, const char* key, const std::string& archive)
{
    std::string folder = Get(job.Description, key);
    if (folder.empty())
        return true;
    std::vector<PAYLOADFILE> files;
    std::string error;
    if (!ListPayload(Resolve(job.Source, folder).u8string(), files, error)) {
        job.Fail(key, error);
        return false;
    }
    if (files.empty()) {
        job.Fail(key, folder + " holds no files");
        return false;
    }
    ZIPWRITER zip;
    if (!zip.Create((job.Stage / archive).u8string())) {
        job.Fail(nullptr, zip.Error());
        return false;
    }
    std::vector<ZIPSOURCE> members;
    for (const PAYLOADFILE& f : files)
        members.push_back({f.Name, f.Path, job.Options->FixedTime ? job.Options->Time : f.Mtime});
    // Deflating takes every processor; the archive's bytes do not depend on how many.
    if (!zip.AddFiles(members, std::max(1u, std::thread::hardware_concurrency()))) {
        job.Fail(key, zip.Error());
        return false;
    }
    // A failing Finish is recorded, and the result comes from Findings, so any finding made
    // earlier also fails this step.
    if (!zip.Finish())
        job.Fail(nullptr, zip.Error());
    return job.Findings->Empty();
}

// setup.exe and the language libraries there are; they head CopyToDest, so
// the uninstall command finds them in the destination.
bool CopyProgram(JOB& job)
{
    std::error_code ec;
    if (!fs::is_regular_file(job.Program / "setup.exe", ec)) {
        job.Fail("SetupProgram", "no setup.exe in " + job.Program.u8string() + " (give the folder with --program)");
        return false;
    }
    // setup.exe comes first, then each library of LanguageLibraries that exists, in that order;
    // missing libraries are skipped without a finding.
    std::vector<std::string> names = {"setup.exe"};
    for (const char* const* l = LanguageLibraries; *l; ++l)
        if (fs::is_regular_file(job.Program / *l, ec))
            names.push_back(*l);
    for (const std::string& name : names) {
        if (!CopyInto(job, "SetupProgram", job.Program / name, name))
            return false;
        job.CopyToDest.push_back(name);
    }
    return true;
}

bool IsProgramFile(const std::string& name)
{
    // Compares the lowercased name with "setup.exe" and with each entry of LanguageLibraries.
    if (Lower(name) == "setup.exe")
        return true;
    for (const char* const* l = LanguageLibraries; *l; ++l)
        if (Lower(name) == *l)
            return true;
    return false;
}

// Further files of the setup folder, by their own name.
bool CopyListed(JOB& job, const char* key, bool toDest)
{
    for (const std::string& element : ListElements(Get(job.Description, key))) {
        fs::path from = Resolve(job.Source, element);
        std::string name = from.filename().u8string();
        // LicenceFiles is copied with toDest false and is therefore not added to CopyToDest.
        if (toDest && IsProgramFile(name))
            continue;   // setup.exe and its libraries come from the program folder
        if (!CopyInto(job, key, from, name))
            return false;
        if (toDest)
            job.CopyToDest.push_back(name);
    }
    return true;
}

std::string JoinUnique(const std::vector<std::string>& names)
{
    std::string list;
    std::set<std::string> seen;
    for (const std::string& n : names)
        if (seen.insert(Lower(n)).second)
            list += (list.empty() ? "" : "|") + n;
    return list;
}

// setup.cfg's keys: the description without its own keys, with the advertisement
// file and CopyToDest named as they lie in the setup folder.
KEYFILE SetupConfigOf(JOB& job)
{
    KEYFILE config = job.Description;
    for (const char* const* k = DescriptionKeys; *k; ++k)
        config.Values.Remove(*k);
    std::string advert = Get(job.Description, "Advertise");
    // The advertisement was copied into the setup folder under its file name, so setup.cfg names
    // only that.
    if (!advert.empty())
        config.Values.Value("Advertise") = Resolve(job.Source, advert).filename().u8string().c_str();
    config.Values.Value("CopyToDest") = JoinUnique(job.CopyToDest).c_str();
    return config;
}

bool WriteBytes(const fs::path& file, const std::string& bytes)
{
    std::FILE* f = OpenFile(file.u8string(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The result of fclose is checked as well, since buffered data can fail to be written when the
    // file is closed.
    return std::fclose(f) == 0 && ok;
}

// Signs setup.exe and each language library in the stage under the name "<AppName> Setup"; files
// that are not there are skipped, and the first failure stops the signing.
bool SignProgram(JOB& job, KEYFILE& config)
{
    const BUILDOPTIONS& o = *job.Options;
    std::string name = Get(config, "AppName") + " Setup";
    std::vector<std::string> program = {"setup.exe"};
    for (const char* const* l = LanguageLibraries; *l; ++l)
        program.push_back(*l);
    for (const std::string& file : program) {
        if (!fs::exists(job.Stage / file))
            continue;
        std::string error;
        if (!SignFile((job.Stage / file).u8string(), name, o.SignCert, o.SignKey, o.SignPassFile, o.Timestamp, error)) {
            job.Fail(nullptr, error);
            return false;
        }
    }
    return true;
}

// The output folder may be replaced only when it is empty or a setup folder:
// a mistyped OUTDIR must never cost a vendor another folder's contents.
bool MayReplace(const fs::path& out, std::string& why)
{
    std::error_code ec;
    if (!fs::exists(out, ec))
        return true;
    if (!fs::is_directory(out, ec)) {
        why = out.u8string() + " exists and is not a folder";
        return false;
    }
    // A setup.cfg marks an earlier output of this build.
    if (fs::is_empty(out, ec) || fs::exists(out / "setup.cfg", ec))
        return true;
    why = out.u8string() + " is neither empty nor a setup folder; choose another output folder";
    return false;
}

// The order matters: the archives come first, then the program so that it heads CopyToDest, then
// the listed files and the advertisement. setup.cfg is written only after CopyToDest is complete,
// because SetupConfigOf reads it. The staged folder is checked before signing, and signing runs
// only when there are no findings and a certificate is given.
bool Stage(JOB& job)
{
    if (Get(job.Description, "ProductFolder").empty()) {
        job.Fail(nullptr, "required key ProductFolder is missing or empty");
        return false;
    }
    if (!MakeArchive(job, "ProductFolder", "setup.fil") || !MakeArchive(job, "CustomFolder", "custom.fil") ||
        !CopyProgram(job) || !CopyListed(job, "LicenceFiles", false) || !CopyListed(job, "CopyToDest", true))
        return false;
    std::string advert = Get(job.Description, "Advertise");
    if (!advert.empty()) {
        fs::path from = Resolve(job.Source, advert);
        if (!CopyInto(job, "Advertise", from, from.filename().u8string()))
            return false;
    }
    KEYFILE config = SetupConfigOf(job);
    if (!WriteBytes(job.Stage / "setup.cfg", SetupConfigBytes(static_cast<const char*>(config.Values.ToText())))) {
        job.Fail(nullptr, "cannot write setup.cfg");
        return false;
    }
    CheckSetupFolder(job.Stage.u8string(), config, job.OutLabel, *job.Findings);
    return job.Findings->Empty() && (job.Options->SignCert.empty() || SignProgram(job, config));
}

} // namespace

// Puts '\r' before each '\n': "a\nb" becomes "a\r\nb", and an existing "\r\n" becomes "\r\r\n".
std::string SetupConfigBytes(const std::string& text)
{
    std::string bytes;
    for (char c : text) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    return bytes;
}

namespace {

// Builds in a sibling folder "<name>.mksetup-new" and replaces the output folder only after Stage
// succeeds, so a failed build leaves the old output where it was. The program folder comes from
// the option, else from the SetupProgram key resolved against the source folder, else from the
// tool folder.
bool BuildInto(const std::string& description, const std::string& outDir, const BUILDOPTIONS& options,
               FINDINGS& findings)
{
    JOB job;
    job.Options = &options;
    job.Findings = &findings;
    if (!LoadKeyFile(description, description, true, job.Description, findings))
        return false;
    CheckKeys(job.Description, DescriptionKeys, findings);
    if (!findings.Empty())
        return false;
    const fs::path descFolder = fs::u8path(description).parent_path();
    // A description given without a folder is resolved against "."; an empty SourceFolder leaves
    // the description's folder as the source.
    job.Source = Resolve(descFolder.empty() ? fs::path(".") : descFolder, Get(job.Description, "SourceFolder"));
    std::string program = options.Program;
    if (program.empty())
        program = Get(job.Description, "SetupProgram").empty() ? options.ToolFolder
                                                               : Resolve(job.Source, Get(job.Description, "SetupProgram")).u8string();
    job.Program = fs::u8path(program);

    const fs::path out = fs::u8path(outDir);
    std::string why;
    if (!MayReplace(out, why)) {
        findings.Add(outDir, 0, why);
        return false;
    }
    job.OutLabel = outDir;
    // For example, "dist/setup" is staged in "dist/setup.mksetup-new".
    job.Stage = out.parent_path() / fs::u8path(out.filename().u8string() + ".mksetup-new");
    std::error_code ec;
    // Clears the stage left behind by an interrupted run.
    fs::remove_all(job.Stage, ec);
    fs::create_directories(job.Stage, ec);
    if (ec) {
        findings.Add(job.Stage.u8string(), 0, "cannot be created: " + ec.message());
        return false;
    }
    bool ok = Stage(job);
    if (ok) {
        // The old output is removed before the rename, so for a moment neither folder exists under
        // the output name.
        fs::remove_all(out, ec);
        fs::rename(job.Stage, out, ec);
        if (ec)
            findings.Add(outDir, 0, "cannot be replaced: " + ec.message());
        ok = !ec;
    }
    // Runs in every case; after a successful rename the stage no longer exists.
    fs::remove_all(job.Stage, ec);
    return ok;
}

} // namespace

bool BuildSetup(const std::string& description, const std::string& outDir, const BUILDOPTIONS& options,
                FINDINGS& report)
{
    // Fresh findings, so the Empty checks during the build see only this build's findings and not
    // those already in report.
    FINDINGS findings;
    bool ok = BuildInto(description, outDir, options, findings);
    report.Append(findings);
    return ok;
}
