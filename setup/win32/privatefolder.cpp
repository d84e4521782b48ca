// privatefolder: the uninstaller's private folder on Win32 (see privatefolder.h).
#include "privatefolder.h"

#include <windows.h>
#include <sddl.h>

#include "osys.h"
#include "osysfile.h"
#include "torvo.h"
#include "uninstall.h"

// The system's random source (RtlGenRandom), exported by advapi32 under this
// name. ntsecapi.h declares it too, but also a type named STRING.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace {

// The SID of the user this process runs as, in its string form; empty when
// the token cannot be read.
STRING ProcessUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return STRING("");
    STRING sid("");
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size > 0 ? size : 1);
    char* text = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        sid = text;
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

// Full access for the user, SYSTEM and the Administrators, for the folder and
// everything made in it; the protected DACL inherits nothing from TEMP. Owns
// the descriptor (LocalFree).
class OWNERONLY {
public:
    OWNERONLY()
    {
        STRING user = ProcessUserSid();
        if (user.Length() == 0)
            return;
        STRING sddl = "D:P(A;OICI;FA;;;" || user || ")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr))
            descriptor = nullptr;
    }
    ~OWNERONLY() { LocalFree(descriptor); }
    OWNERONLY(const OWNERONLY&) = delete;
    OWNERONLY& operator=(const OWNERONLY&) = delete;

    SECURITY_ATTRIBUTES* Attributes()
    {
        if (!descriptor)
            return nullptr;
        attributes = {sizeof attributes, descriptor, FALSE};
        return &attributes;
    }

private:
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{};
};

} // namespace

STRING MakePrivateFolder(const STRING& temp)
{
    OWNERONLY security;
    if (!security.Attributes()) {
        LogLine("RunUninstaller no owner-only permissions for a private folder: %s\n",
                OSYS::GetErrorText(OSYS::LASTERROR).Text());
        return STRING();
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
        unsigned char random[16];
        if (!SystemFunction036(random, sizeof random)) {
            LogLine("RunUninstaller no random name for a private folder\n");
            return STRING();
        }
        STRING folder = UNINSTALL::PrivateFolderName(temp, random, sizeof random);
        // A name that is taken is never used: what is in it is not ours.
        if (CreateDirectoryA(folder, security.Attributes()))
            return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    LogLine("RunUninstaller no private folder below %s: %s\n", temp.Text(), OSYS::GetErrorText(OSYS::LASTERROR).Text());
    return STRING();
}

bool CopyIntoPrivateFolder(const std::vector<STRING>& files, const STRING& folder, STRING* planted)
{
    if (planted)
        *planted = STRING("");
    for (const STRING& file : files) {
        STRING target = FILENAME(folder, FILENAME(file).NamePart());
        if (CopyFileA(file, target, TRUE))
            continue;
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            LogLine("RunUninstaller %s was in the new private folder before the copy: another program put it "
                    "there, so nothing is run from that folder\n",
                    target.Text());
            if (planted)
                *planted = target;
        } else {
            LogLine("RunUninstaller copy %s failed: %s\n", file.Text(), OSYS::GetErrorText(error).Text());
        }
        return false;
    }
    return true;
}
