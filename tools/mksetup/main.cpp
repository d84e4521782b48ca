// mksetup: makes and checks setup folders for vendors (docs/mksetup.md).
//   mksetup build DESCRIPTION OUTDIR [options]
//   mksetup check SETUPFOLDER
//   mksetup init PRODUCTFOLDER [DESCRIPTION]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "build.h"
#include "check.h"
#include "init.h"
#include "payload.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: mksetup build DESCRIPTION OUTDIR [--program FOLDER] [--time SECONDS|YYYY-MM-DD[THH:MM:SS]]\n"
    "                     [--sign-cert CERT --sign-key KEY [--sign-pass-file FILE] [--timestamp URL]]\n"
    "       mksetup check SETUPFOLDER\n"
    "       mksetup init PRODUCTFOLDER [DESCRIPTION]\n"
    "build: makes the setup folder OUTDIR from DESCRIPTION, checked as `check` does.\n"
    "  --program  folder of setup.exe and its language libraries (default: the description's\n"
    "             SetupProgram, else mksetup's own folder)\n"
    "  --time     one time for every archive member, UTC (default: SOURCE_DATE_EPOCH when set,\n"
    "             else each file's own time)\n"
    "  --sign-*   Authenticode-sign setup.exe and the libraries with osslsigncode\n"
    "check: reports what the installer would trip over; exit code 1 when anything.\n"
    "init: writes a commented description (default setup.mksetup) for the product.\n";

// Misuse exits with 2, which is kept apart from 1; 1 means findings or a failed run.
int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// Prints each finding to stderr and returns 0 only when there are none.
int Report(const FINDINGS& findings)
{
    for (const FINDING& f : findings.List())
        std::fprintf(stderr, "%s\n", FormatFinding(f).c_str());
    return findings.Empty() ? 0 : 1;
}

// Seconds since 1970 UTC from digits or an ISO date; false when neither.
bool ParseTime(const std::string& text, int64_t& seconds)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // sscanf must fill at least year, month and day. tail takes any separator before the time, and
    // missing time parts stay 0, so "2024-05-06" is midnight. A bare number such as "1700000000"
    // stops at the missing "-" with one field and falls through to strtoll. Days are not checked
    // against the month.
    if (std::sscanf(text.c_str(), "%d-%d-%d%c%d:%d:%d", &y, &mo, &d, &tail, &h, &mi, &s) >= 3 && y >= 1980 &&
        mo >= 1 && mo <= 12 && d >= 1 && d <= 31) {
        // Days from civil (proleptic Gregorian), the inverse of the DOS conversion.
        int64_t yy = y - (mo <= 2), era = yy / 400, yoe = yy - era * 400;
        // Example, 1980-01-01: yy=1979, era=4, yoe=379, doy=306 and doe=138732. So days = 584388 +
        // 138732 - 719468 = 3652, and seconds = 315532800, the lowest value DosTimeOf turns into a
        // real date.
        int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1, doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        seconds = (era * 146097 + doe - 719468) * 86400 + h * 3600 + mi * 60 + s;
        return true;
    }
    char* end = nullptr;
    long long n = std::strtoll(text.c_str(), &end, 10);
    // Rejects empty text, trailing characters such as "12s", and negative numbers.
    if (text.empty() || *end != '\0' || n < 0)
        return false;
    seconds = n;
    return true;
}

// args[2] is the description and args[3] the output folder; options follow from args[4] in
// name/value pairs.
int Build(const std::vector<std::string>& args, const std::string& toolFolder)
{
    if (args.size() < 4)
        return Usage();
    BUILDOPTIONS options;
    options.ToolFolder = toolFolder;
    // A SOURCE_DATE_EPOCH that does not parse leaves FixedTime false. A --time option is read
    // afterwards and overrides it.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"))
        options.FixedTime = ParseTime(epoch, options.Time);
    for (size_t i = 4; i < args.size(); i += 2) {
        // An option with no value after it is misuse.
        if (i + 1 >= args.size())
            return Usage();
        const std::string& o = args[i];
        const std::string& v = args[i + 1];
        if (o == "--program")
            options.Program = v;
        else if (o == "--time") {
            if (!ParseTime(v, options.Time)) {
                std::fprintf(stderr, "mksetup: --time %s is neither seconds nor YYYY-MM-DD[THH:MM:SS]\n", v.c_str());
                return 2;
            }
            options.FixedTime = true;
        } else if (o == "--sign-cert")
            options.SignCert = v;
        else if (o == "--sign-key")
            options.SignKey = v;
        else if (o == "--sign-pass-file")
            options.SignPassFile = v;
        else if (o == "--timestamp")
            options.Timestamp = v;
        else
            return Usage();
    }
    // Giving only one of certificate and key is refused before any work is done.
    if (options.SignCert.empty() != options.SignKey.empty()) {
        std::fputs("mksetup: signing needs both --sign-cert and --sign-key\n", stderr);
        return 2;
    }
    FINDINGS findings;
    if (!BuildSetup(args[2], args[3], options, findings)) {
        Report(findings);
        std::fprintf(stderr, "mksetup: %s was not written\n", args[3].c_str());
        return 1;
    }
    std::printf("mksetup: %s is ready%s\n", args[3].c_str(), options.SignCert.empty() ? "" : " (signed)");
    return 0;
}

int Init(const std::vector<std::string>& args)
{
    // args[3], when given, is where the description is written, relative to the current folder.
    if (args.size() < 3 || args.size() > 4)
        return Usage();
    std::string target = args.size() == 4 ? args[3] : "setup.mksetup";
    std::error_code ec;
    // An existing target is never overwritten; an error while looking counts as absent.
    if (fs::exists(fs::u8path(target), ec)) {
        std::fprintf(stderr, "mksetup: %s exists already; it is left as it is\n", target.c_str());
        return 1;
    }
    if (!fs::is_directory(fs::u8path(args[2]), ec)) {
        std::fprintf(stderr, "mksetup: %s is not a folder\n", args[2].c_str());
        return 1;
    }
    // Paths in the description are made relative to the target's folder; for the default name that
    // folder is the empty path.
    std::string text = DescribeProduct(args[2], fs::u8path(target).parent_path().u8string());
    std::string bytes;
    for (char c : text)
        bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::FILE* f = OpenFile(target, "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and a failing fclose also counts as a failed
    // write.
    ok = f && std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "mksetup: cannot write %s\n", target.c_str());
        return 1;
    }
    std::printf("mksetup: wrote %s\n", target.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args = Arguments(argc, argv);
    if (args.size() < 2)
        return Usage();
    if (args[1] == "build")
        return Build(args, ProgramFolder(argv[0]));
    // check needs exactly one folder; any other count falls through to Usage.
    if (args[1] == "check" && args.size() == 3)
        return Report(CheckSetupFolderAsInstalled(args[2]));
    if (args[1] == "init")
        return Init(args);
    return Usage();
}
