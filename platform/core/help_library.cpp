/*
 * Locates a help library on disk and turns its markup into numbered panels of plain text. The
 * search goes folder by folder and stops at the first regular file that matches. Parsing is
 * separate and works on text already loaded: it checks the encoding, then reads line by line,
 * handling commands itself and passing the other lines to a text builder for the current panel.
 * The builder's text goes into the panel when the next one starts or the input ends. The first
 * error abandons the whole library.
 */
#include "core/help_library.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

namespace pm::internal {
namespace {

// The lead byte gives the length of each sequence, and the bytes after it must be continuation
// bytes. A bullet is E2 80 A2: 0xE2 >> 4 is 0xE, so three bytes are expected.
bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // A length of 0 marks a byte that cannot start a sequence, such as 0x80. The bounds test
        // keeps the loop below inside the string.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Builds a panel's text block by block.
class TextBuilder {
public:
    // Needs the line untrimmed, because a leading blank is what marks the continuation of a list
    // item.
    void Line(const std::string& raw) {
        std::string line = Trim(raw);
        if (line.empty()) {
            Flush();
            return;
        }
        bool item = line.rfind("- ", 0) == 0;
        bool continuation = !raw.empty() && (raw[0] == ' ' || raw[0] == '\t');
        if (item) {
            Flush();
            current_ = "• " + Trim(line.substr(2));
            inItem_ = true;
        } else if (inItem_ && !continuation) {
            // An unindented line after an item ends the list and starts a paragraph; Flush has
            // already cleared inItem_.
            Flush();
            current_ = line;
        } else {
            current_ += current_.empty() ? line : " " + line;
        }
    }

    std::string Finish() {
        Flush();
        return text_;
    }

private:
    // Writes the pending block, if there is one, with the separator that suits it and the block
    // before. Items a and b are joined by one line break even with an empty line between them,
    // since an empty flush leaves lastWasItem_ alone.
    void Flush() {
        if (!current_.empty()) {
            // List items follow each other on single lines.
            if (!text_.empty()) text_ += (inItem_ && lastWasItem_) ? "\n" : "\n\n";
            text_ += current_;
            lastWasItem_ = inItem_;
        }
        current_.clear();
        inItem_ = false;
    }

    std::string text_;
    std::string current_;
    bool inItem_ = false;
    bool lastWasItem_ = false;
};

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The exact name wins. Among files that differ only in case, the first that readdir delivers is
// taken, and that order is not defined.
std::string FindInFolder(const std::string& dir, const std::string& name) {
    if (dir.empty()) return {};
    std::string exact = dir + "/" + name;
    if (IsFile(exact)) return exact;
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (!d) return {};
    while (const dirent* e = ::readdir(d.get())) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0 && IsFile(dir + "/" + e->d_name)) return dir + "/" + e->d_name;
    }
    return {};
}

std::string ProgramFolder() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // The kernel's readlink adds no terminator, so the string is built from the returned length.
    std::string exe(buf, static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

std::optional<HelpLibrary> ParseHelpLibrary(const std::string& text, std::string* error) {
    auto fail = [&](int line, const std::string& why) -> std::optional<HelpLibrary> {
        if (error) *error = "line " + std::to_string(line) + ": " + why;
        return std::nullopt;
    };
    if (!ValidUtf8(text)) return fail(0, "not UTF-8");
    HelpLibrary library;
    HelpPanel* panel = nullptr;
    TextBuilder builder;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    // Must run before panel moves on, or the collected text would go to the wrong panel.
    auto finishPanel = [&] {
        if (panel) panel->text = builder.Finish();
        builder = TextBuilder();
    };
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // Skipped before the builder sees it, so a comment inside a paragraph does not break it.
        if (raw.rfind(".*", 0) == 0) continue;
        // The character after the word must be a blank or missing: ".panels" fails this test and
        // is reported below as an unknown command.
        if (raw.rfind(".panel", 0) == 0 && (raw.size() == 6 || raw[6] == ' ' || raw[6] == '\t')) {
            std::istringstream fields(raw.substr(6));
            long id = 0;
            if (!(fields >> id) || id < 1 || id > 0xFFFF) return fail(number, "panel number missing or out of range");
            std::string title;
            std::getline(fields, title);
            title = Trim(title);
            if (title.empty()) return fail(number, "panel without a title");
            finishPanel();
            auto [it, fresh] = library.panels.emplace(static_cast<ULONG>(id), HelpPanel{title, {}});
            if (!fresh) return fail(number, "panel " + std::to_string(id) + " defined twice");
            // Elements of a std::map keep their address when others are inserted, so the pointer
            // stays good while the library grows.
            panel = &it->second;
            continue;
        }
        // Only a letter after the dot makes a command; a line such as "..." is ordinary text.
        if (raw.size() > 1 && raw[0] == '.' && std::isalpha(static_cast<unsigned char>(raw[1])))
            return fail(number, "unknown command");
        if (!panel) {
            if (!Trim(raw).empty()) return fail(number, "text before the first panel");
            continue;
        }
        builder.Line(raw);
    }
    // The last panel has no following ".panel" to complete it.
    finishPanel();
    if (library.panels.empty()) return fail(number, "no panels");
    return library;
}

std::string FindHelpLibrary(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsFile(name) ? name : std::string();
    if (auto found = FindInFolder(ProgramFolder(), name); !found.empty()) return found;
    if (const char* help = std::getenv("HELP")) {
        std::string dirs = help;
        std::size_t start = 0;
        // For "/a;/b" the pieces start at 0 and 3, and the next start, 6, ends the loop. Empty
        // pieces are passed over by FindInFolder.
        while (start <= dirs.size()) {
            std::size_t end = dirs.find_first_of(";:", start);
            if (end == std::string::npos) end = dirs.size();
            std::string dir = dirs.substr(start, end - start);
            while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            if (auto found = FindInFolder(dir, name); !found.empty()) return found;
            start = end + 1;
        }
    }
#ifdef TASKWART_DATADIR
    if (auto found = FindInFolder(TASKWART_DATADIR, name); !found.empty()) return found;
#endif
    return {};
}

}  // namespace pm::internal
