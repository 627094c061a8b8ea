#include "core/profile_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <ctime>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sstream>

namespace pm::internal {
namespace {

constexpr const char* kHeader = "TASKWART-PROFILE 1";
constexpr const char* kHex = "0123456789abcdef";
constexpr const char* kTemporaryInfix = ".tmp-";

std::uint32_t Crc32(const std::string& s) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : s) c = table[(c ^ ch) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string EncodeName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c > ' ' && c < 0x7F && c != '%') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += "0123456789ABCDEF"[c >> 4];
            out += "0123456789ABCDEF"[c & 0xF];
        }
    }
    return out;
}

bool DecodeName(const std::string& text, std::string* name) {
    name->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (i + 2 >= text.size()) return false;
            int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            *name += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c > ' ' && c < 0x7F) {
            *name += static_cast<char>(c);
        } else {
            return false;
        }
    }
    return !name->empty();
}

std::string EncodeValue(const std::string& value) {
    if (value.empty()) return "-";
    std::string out;
    out.reserve(value.size() * 2);
    for (unsigned char c : value) {
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    return out;
}

bool DecodeValue(const std::string& text, std::string* value) {
    value->clear();
    if (text == "-") return true;
    if (text.empty() || text.size() % 2) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        *value += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::string CrcText(const std::string& s) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(Crc32(s)));
    return buf;
}

// One entry line; false when it is not a valid entry.
bool ParseEntry(const std::string& line, ProfileKey* key, std::string* value) {
    std::size_t last = line.rfind(' ');
    if (last == std::string::npos || line.substr(last + 1) != CrcText(line.substr(0, last))) return false;
    std::istringstream fields(line.substr(0, last));
    std::string app, name, data, extra;
    if (!(fields >> app >> name >> data) || (fields >> extra)) return false;
    return DecodeName(app, &key->first) && DecodeName(name, &key->second) && DecodeValue(data, value);
}

bool WriteAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string SerializeProfile(const ProfileEntries& entries) {
    std::string out = std::string(kHeader) + "\n";
    for (const auto& [key, value] : entries) {
        std::string body = EncodeName(key.first) + ' ' + EncodeName(key.second) + ' ' + EncodeValue(value);
        out += body + ' ' + CrcText(body) + '\n';
    }
    out += "END " + std::to_string(entries.size()) + "\n";
    return out;
}

ProfileParse ParseProfile(const std::string& text) {
    ProfileParse result;
    std::vector<std::string> lines;
    std::size_t start = 0;
    bool endsWithNewline = !text.empty() && text.back() == '\n';
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        // A line may end in CR LF (the file went through an editor or a
        // copy that changed the line ends): the CR is not part of it.
        std::size_t end = nl;
        if (end > start && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(start, end - start));
        start = nl + 1;
    }
    bool intact = endsWithNewline && lines.size() >= 2 && lines.front() == kHeader;
    std::size_t valid = 0;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        ProfileKey key;
        std::string value;
        if (ParseEntry(lines[i], &key, &value) && result.entries.emplace(key, value).second)
            ++valid;
        else
            intact = false;
    }
    // The last line must be the END line with the right count.
    if (lines.size() < 2 || lines.back() != "END " + std::to_string(valid)) intact = false;
    // A last line that is itself a good entry (the END line was cut off) is
    // still worth keeping.
    if (lines.size() >= 2) {
        ProfileKey key;
        std::string value;
        if (ParseEntry(lines.back(), &key, &value)) result.entries.emplace(key, value);
    }
    result.intact = intact;
    return result;
}

std::string FollowLinks(const std::string& path) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on a chain of links
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string target(PATH_MAX, '\0');
        ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return at;
        target.resize(static_cast<std::size_t>(n));
        if (target.front() != '/') {
            std::size_t slash = at.rfind('/');
            if (slash != std::string::npos) target = at.substr(0, slash + 1) + target;
        }
        at = target;
    }
    return at;
}

std::string TemporaryPrefix(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "/." + base + kTemporaryInfix;
}

bool WriteFileAtomically(const std::string& link, const std::string& contents, int* error) {
    // A profile that is a link to a file elsewhere stays a link: the file
    // it leads to is the one replaced.
    const std::string path = FollowLinks(link);
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string tmp = TemporaryPrefix(path) + "XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    // Held until the file is renamed or gone: a start that clears away the
    // temporary files of writes cut short leaves this one alone.
    ::flock(fd, LOCK_EX);
    bool ok = WriteAll(fd, contents) && ::fsync(fd) == 0;
    if (!ok && error) *error = errno;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        if (error) *error = errno;
    }
    if (!ok) ::unlink(tmp.c_str());
    ::close(fd);  // after fsync the data is on disk: a late close error changes nothing
    if (!ok) return false;
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

int RemoveStaleTemporaries(const std::string& path, int minimumAgeSeconds) {
    const std::string prefix = TemporaryPrefix(FollowLinks(path));
    std::size_t slash = prefix.rfind('/');
    const std::string dir = prefix.substr(0, slash == 0 ? 1 : slash);
    const std::string namePrefix = prefix.substr(slash + 1);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    const int dfd = ::dirfd(d);
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // mkstemp's six characters exactly: nothing else of that prefix is ours.
        if (name.size() != namePrefix.size() + 6 || name.compare(0, namePrefix.size(), namePrefix) != 0) continue;
        int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {
        }, now_there{};
        // A file of ours that no writer holds (its lock goes with the
        // writer) and that has not changed for a while (a writer between
        // making the file and taking the lock).
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            now - st.st_mtime >= minimumAgeSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dfd, name.c_str(), &now_there, AT_SYMLINK_NOFOLLOW) == 0 && now_there.st_dev == st.st_dev &&
            now_there.st_ino == st.st_ino && ::unlinkat(dfd, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(d);
    return removed;
}

}  // namespace pm::internal
