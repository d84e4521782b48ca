// zipfs for the native build: POSIX file calls.
#include "zipfs.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zipfs {

namespace {

// Shared by every OUTPUT in the process. fetch_add gives each temporary-name attempt its own
// number, even when several threads create files at once.
std::atomic<unsigned> tempCounter{0};
// Computed once, at static initialization. It is XORed into the counter so that two processes
// extracting into the same folder start from different names. Example: pid 5 and counter 3 give
// 0x5000 ^ 3, the name "/.~unz5003.tmp".
const unsigned processBits = static_cast<unsigned>(getpid()) << 12;

std::string FolderOf(const std::string& path)
{
    // Only "/" counts as a separator here. A path without one is taken to be in the current
    // folder, so "." is returned rather than an empty string. "/a" gives an empty string, and the
    // leading "/" of the temporary name then still points at the root.
    size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

} // namespace

INPUT::~INPUT()
{
    // Descriptor 0 is valid, so only a negative handle means nothing is open.
    if (handle >= 0)
        close(static_cast<int>(handle));
}

bool INPUT::Open(const char* path)
{
    // O_CLOEXEC keeps the archive's descriptor out of any child process started meanwhile.
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // Only a regular file is accepted, so the size taken from st_size is the length ReadAt reads
    // against. The descriptor is closed before returning, so a refused path leaks nothing.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    // A read-ahead hint only; its result is ignored.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    handle = fd;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

long long INPUT::ReadAt(uint64_t offset, void* buffer, size_t n)
{
    // pread may return fewer bytes than asked, so the loop continues from offset + done. An
    // interrupted call is retried. The result is below n only at end of file, and -1 only when
    // pread itself fails.
    size_t done = 0;
    while (done < n) {
        ssize_t got = pread(static_cast<int>(handle), static_cast<char*>(buffer) + done, n - done,
                            static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<long long>(done);
}

OUTPUT::~OUTPUT() { Discard(); }

// Permission bits as the archive has them (less the umask, as for any new
// file), never set-id bits from outside. The descriptor writes even when the
// mode is read-only.
static mode_t ModeOf(const STAMP& stamp)
{
    // Masking with 0777 drops the set-id and sticky bits: 04755 gives 0755. With no Unix mode, a
    // read-only stamp gives 0444 and any other 0666.
    return stamp.unixMode ? (stamp.unixMode & 0777) : stamp.readOnly ? 0444 : 0666;
}

// The file under its real name when nothing has that name; O_NOFOLLOW: a link
// there counts as a name taken, and nothing is written through it.
bool OUTPUT::CreateNew()
{
    int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ModeOf(stamp));
    if (fd < 0)
        return false;
    handle = fd;
    // temp names the real file, so Discard unlinks it if the extraction fails. direct tells Commit
    // that no rename is needed.
    temp = target;
    direct = true;
    if (changes)
        changes->FileMade(target);
    return true;
}

bool OUTPUT::Create(const std::string& finalPath, const STAMP& fileStamp, CHANGES* watcher)
{
    // Closes any earlier descriptor and unlinks its unfinished file before this OUTPUT is reused.
    Discard();
    target = finalPath;
    stamp = fileStamp;
    changes = watcher;
    if (CreateNew())
        return true;
    mode_t mode = ModeOf(stamp);
    // Without a temporary folder from the watcher, the file goes beside its target. The final
    // rename then stays on one file system, where rename works.
    std::string folder = changes && !changes->TempFolder().empty() ? changes->TempFolder() : FolderOf(finalPath);
    // At most 100 names are tried. Only EEXIST leads to another name; any other error stops at
    // once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        snprintf(name, sizeof name, "/.~unz%x.tmp", tempCounter.fetch_add(1) ^ processBits);
        temp = folder + name;
        // With O_CREAT | O_EXCL, open also fails on an existing symbolic link, so nothing is
        // written through one.
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            handle = fd;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    // Either EEXIST after the last attempt, or the first other error.
    error = errno;
    // Cleared so that Discard never unlinks a name this call did not create.
    temp.clear();
    return false;
}

bool OUTPUT::Write(const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    // write may take fewer bytes than offered; the rest is written on the next round, and EINTR
    // simply retries.
    while (n > 0) {
        ssize_t put = write(static_cast<int>(handle), p, n);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// Without replacing, as on Windows: only an existing file is asked about.
static bool PutInPlace(const std::string& temp, std::string& target, CHANGES* changes)
{
    // With no watcher, a plain rename replaces any existing target.
    if (!changes)
        return rename(temp.c_str(), target.c_str()) == 0;
    // zipfs::Rename never replaces, so success means the name was free.
    if (Rename(temp, target)) {
        changes->FileMade(target);
        return true;
    }
    // Saved because MoveAside may change errno; it is restored for the refusal case.
    int failure = errno;
    if (failure != EEXIST)
        return false;
    switch (changes->MoveAside(target)) {
    // The old file was moved away, so a no-replace rename is tried again.
    case CHANGES::MOVED: return Rename(temp, target);
    // The existing file may be replaced, so plain rename overwrites it.
    case CHANGES::OURS: return rename(temp.c_str(), target.c_str()) == 0;
    case CHANGES::LATER: {
        std::string placed;
        if (!changes->PlaceAtRestart(target, temp, placed))
            return false;
        // The caller's target now names where the file waits for the restart.
        target = placed;
        return true;
    }
    default: errno = failure; return false;
    }
}

bool OUTPUT::Commit()
{
    int fd = static_cast<int>(handle);
    if (stamp.mtime != kNoTime) {
        struct timespec times[2];
        // Both access and modification time get the archive's second; nanoseconds are zero.
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(stamp.mtime);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        futimens(fd, times);   // a file without its time is still a good file
    }
    // Cleared before close so that a later Discard never closes this number again, whether or not
    // close succeeds.
    handle = -1;
    // A direct file skips PutInPlace. On failure temp is unlinked, which for a direct file is the
    // target itself, so no half-made file remains.
    if (close(fd) != 0 || (!direct && !PutInPlace(temp, target, changes))) {
        error = errno;
        unlink(temp.c_str());
        temp.clear();
        direct = false;
        return false;
    }
    // temp is cleared on success so the destructor's Discard does not delete the finished file.
    temp.clear();
    direct = false;
    return true;
}

void OUTPUT::Discard()
{
    if (handle >= 0) {
        close(static_cast<int>(handle));
        handle = -1;
    }
    if (!temp.empty()) {
        unlink(temp.c_str());
        temp.clear();
    }
    direct = false;
}

bool MakeDirectory(const std::string& path, CHANGES* changes)
{
    // Mode 0777, less the umask. Only a folder made here is reported to the watcher.
    if (mkdir(path.c_str(), 0777) == 0) {
        if (changes)
            changes->FolderMade(path);
        return true;
    }
    // EEXIST alone is not enough: a plain file of that name is not a folder.
    return errno == EEXIST && IsDirectory(path);
}

bool NameToSystem(const std::string& bytes, bool utf8, std::string& system)
{
    system.clear();
    // The target is always UTF-8 here. For UTF-8 input the conversion still checks every sequence.
    iconv_t cd = iconv_open("UTF-8", utf8 ? "UTF-8" : "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    bool ok = true;
    // The const_cast is only for iconv's char** parameter; the bytes are only read.
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char buffer[256];
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        // Converts as much as fits in the 256-byte buffer. What was produced is appended before
        // the error is looked at, so no output is dropped.
        size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        system.append(buffer, static_cast<size_t>(out - buffer));
        // E2BIG only means the buffer is full, and the next round starts with an empty one. Any
        // other error skips one input byte and puts "?" in its place. Example: UTF-8 "a\xFFb"
        // becomes "a?b", and the call returns false.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // A byte that is no character: a stand-in, and on with the next.
            ok = false;
            system += '?';
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return ok;
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// access follows links, so a dangling link reports false.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool Rename(const std::string& from, const std::string& to)
{
    // renameat2 refuses to replace in one call; where the file system cannot
    // do that, a hard link does the same in two.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only the file system or kernel lacking the no-replace mode falls back to linking. EEXIST and
    // every other error is returned with errno as set.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // link also fails with EEXIST when to exists, so the fallback never replaces either.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    // The result is ignored: the data is already reachable under the new name.
    unlink(from.c_str());
    return true;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RemoveFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (struct dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        struct stat st;
        // lstat does not follow links, so a link is listed by its own name. An entry whose lstat
        // fails is left out.
        if (name != "." && name != ".." && lstat((folder + "/" + name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

// errno of the last failed call on this thread.
int LastError() { return errno; }

} // namespace zipfs
