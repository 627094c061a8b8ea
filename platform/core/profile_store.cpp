#include "core/profile_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sstream>

namespace pm::internal {
namespace {

constexpr const char* kHeader = "TASKWART-PROFILE 1";
constexpr const char* kHex = "0123456789abcdef";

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
        lines.push_back(text.substr(start, nl - start));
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

bool WriteFileAtomically(const std::string& path, const std::string& contents, int* error) {
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmp = dir + "/." + base + ".tmp-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    bool ok = WriteAll(fd, contents) && ::fsync(fd) == 0;
    if (!ok && error) *error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        if (error) *error = errno;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        if (error) *error = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace pm::internal
