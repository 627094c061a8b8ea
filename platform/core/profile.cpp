// Private profiles: PrfOpenProfile and friends over the keyed store of
// profile_store.h.
//
// A bare file name lives in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config, then taskwart/); a name with a '/' is
// used as it is. Every write goes to disk at once, atomically. A file that
// is damaged (or of an unknown version) is kept as
// "<name>.damaged-<YYYYMMDD-HHMMSS>" when the profile is opened, and the
// entries that could still be read are written to a fresh file in its
// place at once. If the damaged file cannot be set aside, the profile is
// read-only: nothing ever overwrites a file unread. Anything but a file
// where the profile should be (a folder) is left alone and the profile
// cannot be opened. All handles that open one file share its contents.
// A file over 1 MiB is set aside unread like a damaged one, and no write
// makes the file larger than that. A profile that is a symbolic link is
// written through to the file it leads to; the temporary files of writes
// cut short are cleared away when the profile is first opened.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "core/error_text.h"
#include "core/internal.h"
#include "core/profile_store.h"
#include "pm/pmshl.h"
#include "pm/pmtest.h"

namespace pm::internal {
namespace {

constexpr HINI kFirstHandle = 0x00030001;
// What the program keeps is a few hundred bytes: a file over this size is
// no profile of ours, and reading it whole could exhaust the memory.
constexpr std::size_t kMaxProfileBytes = 1 << 20;
// A temporary file of a write unchanged this long (and not locked) was
// left by a writer that was killed.
constexpr int kStaleTemporarySeconds = 5;

struct ProfileFile {
    std::string path;  // empty: kept in memory only
    ProfileEntries entries;
    bool writable = true;
    int opens = 0;
};

struct ProfileTable {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<ProfileFile>> files;  // by path
    std::map<HINI, std::shared_ptr<ProfileFile>> handles;
    HINI next = kFirstHandle;
};

ProfileTable& Table() {
    static ProfileTable table;
    // pmtest::Reset drops this state along with the windows.
    static std::once_flag hooked;
    std::call_once(hooked, [] { AddResetHook([] { ResetProfiles(); }); });
    return table;
}

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;  // relative values are ignored, as the XDG rules say
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    return std::string(home ? home : "") + "/.config";
}

bool MakeDirs(const std::string& dir) {
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;  // a file in the folder's place: mkdir said only EEXIST
        return false;
    }
    return true;
}

// The full path of a profile; empty when its folder cannot be had, with
// `unusable` set when standard error was told why (the profile is then kept
// in memory). The configuration folder is made when missing.
std::string ResolvePath(const std::string& name, bool* unusable) {
    std::string path = name;
    if (name.find('/') == std::string::npos) {
        std::string dir = ConfigHome() + "/taskwart";
        if (!MakeDirs(dir)) {
            // Nothing of this run can be kept: say so once, at the start.
            std::fprintf(stderr, "%s: kann das Profil %s/%s nicht öffnen: %s\n", program_invocation_short_name,
                         dir.c_str(), name.c_str(), GermanErrorText(errno));
            *unusable = true;
            return {};
        }
        path = dir + "/" + name;
    }
    // One key for every spelling of the same folder; the folder of a name
    // given with one must exist.
    std::size_t slash = path.rfind('/');
    std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    char real[PATH_MAX];
    if (!::realpath(dir.c_str(), real)) return {};
    std::string folder = real;
    if (folder.back() != '/') folder += '/';
    return folder + path.substr(slash + 1);
}

std::string Timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// True when the folder of `path` already keeps the file at `path` under a
// "<name>.damaged-" name: a start that could not replace the damaged file
// (a full disk) finds it set aside already.
bool AlreadySetAside(const std::string& path, const struct stat& file) {
    std::size_t slash = path.rfind('/');
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    const std::string prefix = path.substr(slash + 1) + ".damaged-";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (const dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == file.st_dev &&
            st.st_ino == file.st_ino) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Keeps a damaged file under a name not yet taken, beside the file itself
// (the target of a link). It is linked to that name, so that `path` still
// holds it until the salvaged entries replace it; where the file system
// has no links it is renamed. A file is set aside once.
bool SetAside(const std::string& link) {
    const std::string path = FollowLinks(link);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && st.st_nlink > 1 && AlreadySetAside(path, st)) return true;
    std::string base = path + ".damaged-" + Timestamp();
    for (int n = 0; n < 1000; ++n) {
        std::string target = n ? base + "-" + std::to_string(n) : base;
        if (::link(path.c_str(), target.c_str()) == 0) return true;
        if (errno == EEXIST) continue;
        if (::access(target.c_str(), F_OK) == 0) continue;
        return ::rename(path.c_str(), target.c_str()) == 0;
    }
    return false;
}

// Sets a damaged file aside and writes the entries read from it in its
// place at once: kept only in memory they would be lost to a crash before
// the next change. False when the damaged file could not be set aside.
bool SetAsideAndSalvage(const ProfileFile& file) {
    if (!SetAside(file.path)) return false;
    int error = 0;
    if (!WriteFileAtomically(file.path, SerializeProfile(file.entries), &error)) {
        // The next change writes them again.
        std::fprintf(stderr, "%s: kann die aus dem beschädigten Profil %s gelesenen Einträge nicht schreiben: %s\n",
                     program_invocation_short_name, file.path.c_str(), GermanErrorText(error));
    }
    return true;
}

// Reads at most `limit` + 1 bytes of an open file.
bool ReadUpTo(int fd, std::size_t limit, std::string* text) {
    text->clear();
    char buf[65536];
    while (text->size() <= limit) {
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit + 1 - text->size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        text->append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// Reads the file of a profile being opened; null when it exists but
// cannot be read, or is no file (then with `unusable` set). A file far larger than any profile the
// program writes is not read at all: it is set aside like a damaged one.
std::shared_ptr<ProfileFile> Load(const std::string& path, bool* unusable) {
    auto file = std::make_shared<ProfileFile>();
    file->path = path;
    RemoveStaleTemporaries(path, kStaleTemporarySeconds);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return file;  // a new profile
    if (!S_ISREG(st.st_mode)) {
        // Nothing of this run can be kept: say so once, at the start.
        std::fprintf(stderr, "%s: kann das Profil %s nicht öffnen: %s\n", program_invocation_short_name, path.c_str(),
                     S_ISDIR(st.st_mode) ? "es ist ein Ordner, keine Datei" : "es ist keine Datei");
        *unusable = true;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::string text;
    const bool read = ReadUpTo(fd, kMaxProfileBytes, &text);
    ::close(fd);
    if (!read) return nullptr;
    if (text.size() > kMaxProfileBytes) {
        std::fprintf(stderr, "%s: das Profil %s ist größer als %zu Bytes: ungelesen beiseitegelegt\n",
                     program_invocation_short_name, path.c_str(), kMaxProfileBytes);
        file->writable = SetAsideAndSalvage(*file);
        return file;
    }
    ProfileParse parsed = ParseProfile(text);
    file->entries = std::move(parsed.entries);
    if (!parsed.intact) file->writable = SetAsideAndSalvage(*file);
    return file;
}

// Caller holds the lock.
std::shared_ptr<ProfileFile> FindHandle(HINI hini) {
    auto& t = Table();
    auto it = t.handles.find(hini);
    return it == t.handles.end() ? nullptr : it->second;
}

bool ValidName(PCSZ s) { return s && *s; }

// The value stored under app and key in the profile of `hini`, null when
// there is none (or a name is empty). The table's lock held.
const std::string* FindEntryLocked(HINI hini, PCSZ app, PCSZ key) {
    if (!ValidName(app) || !ValidName(key)) return nullptr;
    auto file = FindHandle(hini);
    if (!file) return nullptr;
    auto it = file->entries.find({app, key});
    return it == file->entries.end() ? nullptr : &it->second;
}

// A profile that cannot take what the program keeps in it would lose the
// user's settings without a word: say so, with the file and the reason.
void ReportUnwritten(const std::string& path, PCSZ key, const char* reason) {
    std::fprintf(stderr, "%s: kann »%s« nicht in das Profil %s schreiben: %s\n", program_invocation_short_name,
                 key ? key : "", path.c_str(), reason);
}

// Applies a change to a profile and writes it out; on a failed write the
// profile keeps what the file holds. Caller holds the lock.
template <typename Change>
BOOL Commit(ProfileFile& file, PCSZ key, Change change) {
    if (file.path.empty()) {  // kept in memory only
        change(file.entries);
        return TRUE;
    }
    if (!file.writable) {
        ReportUnwritten(file.path, key, "die beschädigte Datei ließ sich nicht beiseitelegen");
        return FALSE;
    }
    ProfileEntries before = file.entries;
    change(file.entries);
    if (file.entries == before) return TRUE;
    const std::string text = SerializeProfile(file.entries);
    int error = 0;
    if (text.size() > kMaxProfileBytes) {
        // It would not be read again.
        ReportUnwritten(file.path, key, "das Profil würde größer als erlaubt");
    } else if (WriteFileAtomically(file.path, text, &error)) {
        return TRUE;
    } else {
        ReportUnwritten(file.path, key, GermanErrorText(error));
    }
    file.entries = std::move(before);
    return FALSE;
}

BOOL Write(HINI hini, PCSZ app, PCSZ key, const void* data, ULONG cb) {
    if (!ValidName(app) || (key && !*key)) return FALSE;
    std::lock_guard guard(Table().lock);
    auto file = FindHandle(hini);
    if (!file) return FALSE;
    return Commit(*file, key, [&](ProfileEntries& entries) {
        if (!key) {  // no key: the whole application goes
            for (auto it = entries.begin(); it != entries.end();)
                it = it->first.first == app ? entries.erase(it) : std::next(it);
        } else if (!data) {  // no data: the key goes
            entries.erase({app, key});
        } else {
            entries[{app, key}] = std::string(static_cast<const char*>(data), cb);
        }
    });
}

}  // namespace

void ResetProfiles() {
    auto& t = Table();
    std::lock_guard guard(t.lock);
    t.handles.clear();
    t.files.clear();
    t.next = kFirstHandle;
}

}  // namespace pm::internal

using namespace pm::internal;

HINI PrfOpenProfile(HAB, PCSZ pszFileName) {
    pmtest::NoteCall("PrfOpenProfile name=", (pszFileName ? pszFileName : ""));
    if (pmtest::ShouldFail(pmtest::Fault::OpenProfile) || !ValidName(pszFileName)) return NULLHANDLE;
    bool unusable = false;
    const std::string path = ResolvePath(pszFileName, &unusable);
    auto& t = Table();
    std::lock_guard guard(t.lock);
    std::shared_ptr<ProfileFile> file;
    if (!path.empty()) {
        auto& kept = t.files[path];
        if (!kept) kept = Load(path, &unusable);
        file = kept;
        if (!file) t.files.erase(path);
    }
    if (!file) {
        if (!unusable) return NULLHANDLE;
        // Something else in the place of the folder or the file (standard
        // error has said so): the profile is kept in memory for this run, so
        // the program still runs with what it sets; nothing on disk is touched.
        file = std::make_shared<ProfileFile>();
    }
    while (t.next < kFirstHandle || t.handles.count(t.next)) ++t.next;
    HINI h = t.next++;
    t.handles[h] = file;
    ++file->opens;
    return h;
}

BOOL PrfCloseProfile(HINI hini) {
    pmtest::NoteCall("PrfCloseProfile hini=", hini);
    auto& t = Table();
    std::lock_guard guard(t.lock);
    auto it = t.handles.find(hini);
    if (it == t.handles.end()) return FALSE;
    auto file = it->second;
    t.handles.erase(it);
    if (--file->opens == 0 && !file->path.empty()) t.files.erase(file->path);
    return TRUE;
}

BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, PULONG pulBufferLength) {
    pmtest::NoteCall("PrfQueryProfileData app=", (pszApp ? pszApp : ""), " key=", (pszKey ? pszKey : ""));
    if (!pulBufferLength) return FALSE;
    std::lock_guard guard(Table().lock);
    const std::string* value = FindEntryLocked(hini, pszApp, pszKey);
    if (!value) return FALSE;
    ULONG n = std::min<ULONG>(*pulBufferLength, static_cast<ULONG>(value->size()));
    if (n && !pBuffer) return FALSE;
    if (n) std::memcpy(pBuffer, value->data(), n);
    *pulBufferLength = n;
    return TRUE;
}

BOOL PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, PULONG pulReqLen) {
    if (!pulReqLen) return FALSE;
    std::lock_guard guard(Table().lock);
    const std::string* value = FindEntryLocked(hini, pszApp, pszKey);
    if (!value) return FALSE;
    *pulReqLen = static_cast<ULONG>(value->size());
    return TRUE;
}

BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pData, ULONG cchDataLen) {
    pmtest::NoteCall("PrfWriteProfileData app=", (pszApp ? pszApp : ""), " key=", (pszKey ? pszKey : ""),
                     " cb=", cchDataLen);
    return Write(hini, pszApp, pszKey, pData, cchDataLen);
}

BOOL PrfWriteProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszData) {
    pmtest::NoteCall("PrfWriteProfileString app=", (pszApp ? pszApp : ""), " key=", (pszKey ? pszKey : ""));
    // The text is kept with its terminating zero.
    return Write(hini, pszApp, pszKey, pszData, pszData ? static_cast<ULONG>(std::strlen(pszData) + 1) : 0);
}
