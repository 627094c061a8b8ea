// Private profiles: where the file lives, what survives a reopen, atomic
// writes and damaged files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pm/pm.h"
#include "platform/core/profile_store.h"
#include "pm/pmtest.h"

namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged. A missing file gives an empty string, just as an empty file does, so
// tests that care about the difference check the folder as well.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file; the stream's destructor flushes and closes it, so the bytes are there
// on return. The folder must exist already, since a stream creates none.
void Spit(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// What `run` writes to standard error (through a pipe: gtest's capture
// file would fall under a file-size limit that the step sets).
std::string StandardErrorOf(const std::function<void()>& run) {
    int fds[2];
    if (::pipe(fds) != 0) return "<no pipe>";
    // Keeps a second descriptor for the real standard error, so it can be put back after
    // descriptor 2 has been pointed at the pipe.
    const int saved = ::dup(2);
    ::dup2(fds[1], 2);
    // Nobody reads the pipe until this returns, so the step must write less than the pipe holds,
    // or it would block here.
    run();
    ::dup2(saved, 2);
    ::close(saved);
    ::close(fds[1]);
    // Reading comes last because read reports the end only once no write end is open. Restoring
    // descriptor 2 and closing fds[1] above removes both of them; with either left open the loop
    // would wait for ever.
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    return said;
}

// Every path below a folder, sorted.
std::vector<std::string> TreeBelow(const fs::path& dir) {
    // A directory iterator gives no fixed order, so the paths are sorted to let two listings be
    // compared with ==.
    std::vector<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(dir)) paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Gives each test an empty configuration folder of its own, named after the process and the test,
// so that runs side by side do not meet. The profile code finds it through XDG_CONFIG_HOME, which
// must therefore be set before the first open.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("taskwart-profile-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
        pmtest::Reset();
    }
    // Profiles are dropped before the folder is deleted, so none is still open on files that are
    // going away.
    void TearDown() override {
        pmtest::Reset();
        fs::remove_all(root_);
    }

    fs::path Folder() const { return root_ / "taskwart"; }
    fs::path File() const { return Folder() / "Wart.INI"; }
    // Names of the direct entries, sorted. Several tests depend on the order: "Wart.INI" comes
    // before "Wart.INI.damaged-...", as a prefix sorts first, and hidden names come before both.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Folder())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    HINI Open() { return PrfOpenProfile(0, "Wart.INI"); }
    // Asks for the size first and then fetches exactly that many bytes. The marker "<missing>"
    // keeps an absent key apart from a key whose value is empty, which gives "".
    std::string Value(HINI ini, PCSZ app, PCSZ key) {
        ULONG size = 0;
        if (!PrfQueryProfileSize(ini, app, key, &size)) return "<missing>";
        std::string v(size, '\0');
        ULONG got = size;
        EXPECT_TRUE(PrfQueryProfileData(ini, app, key, v.data(), &got));
        EXPECT_EQ(got, size);
        return v;
    }

    fs::path root_;
};

// 56 bytes that are awkward for a text file: zero, line end, space, percent sign and 0xFF in
// front, then spread values such as (5 * 73 + 5) & 0xFF = 114 at index 5. A value cut at a zero or
// split at a line end would not come back equal.
std::string AllBytes56() {
    std::string v;
    for (int i = 0; i < 56; ++i) v += static_cast<char>((i * 73 + 5) & 0xFF);
    v[0] = '\0';
    v[1] = '\n';
    v[2] = ' ';
    v[3] = '%';
    v[4] = '\xFF';
    return v;
}

TEST_F(ProfileTest, ValuesSurviveAReopenInTheConfigFolder) {
    const std::string record = AllBytes56();
    HINI ini = Open();
    ASSERT_NE(ini, 0u);
    EXPECT_TRUE(PrfWriteProfileString(ini, "Taskwart", "Version", "Taskwart Version 1.2"));
    EXPECT_TRUE(PrfWriteProfileData(ini, "Taskwart", "Settings", const_cast<char*>(record.data()), 56));
    // Stored as raw memory: on a little-endian machine the low byte 0x02 comes first, which is
    // what the check after the reopen expects.
    USHORT delay = 0x0102;
    EXPECT_TRUE(PrfWriteProfileData(ini, "Taskwart", "Delay", &delay, 2));
    // Zero bytes behind a non-null pointer store an empty value; a null pointer would delete the
    // key instead. The names carry a space, a percent sign and umlauts, which must survive in the
    // file too.
    EXPECT_TRUE(PrfWriteProfileData(ini, "Prüfung %1", "Schlüssel mit Leerzeichen", const_cast<char*>(""), 0));
    EXPECT_TRUE(PrfCloseProfile(ini));
    // The handle ended with the first close, so a second one is refused.
    EXPECT_FALSE(PrfCloseProfile(ini));
    EXPECT_TRUE(fs::exists(File()));

    ini = Open();
    ASSERT_NE(ini, 0u);
    // The text has 20 characters, and the string write stores the terminating zero as well, hence
    // 21 bytes.
    EXPECT_EQ(Value(ini, "Taskwart", "Version"), std::string("Taskwart Version 1.2", 21)) << "kept with its zero";
    EXPECT_EQ(Value(ini, "Taskwart", "Settings"), record);
    EXPECT_EQ(Value(ini, "Taskwart", "Delay"), std::string("\x02\x01", 2));
    EXPECT_EQ(Value(ini, "Prüfung %1", "Schlüssel mit Leerzeichen"), "");
    EXPECT_EQ(Value(ini, "Taskwart", "Nothing"), "<missing>");
    EXPECT_EQ(Value(ini, "Other", "Settings"), "<missing>");
    PrfCloseProfile(ini);
}

TEST_F(ProfileTest, QueryCopiesAtMostTheBufferAndReportsTheLength) {
    HINI ini = Open();
    const std::string record = AllBytes56();
    PrfWriteProfileData(ini, "Taskwart", "Settings", const_cast<char*>(record.data()), 56);
    // The count goes in as the buffer's size and comes out as the bytes copied. A short buffer is
    // no error: with 10, the first 10 of the 56 bytes arrive and the call still succeeds.
    struct {
        ULONG buffer, copied;
    } cases[] = {{100, 56}, {56, 56}, {10, 10}, {0, 0}};
    for (auto c : cases) {
        std::vector<char> buf(100, 'x');
        ULONG cb = c.buffer;
        EXPECT_TRUE(PrfQueryProfileData(ini, "Taskwart", "Settings", buf.data(), &cb));
        EXPECT_EQ(cb, c.copied);
        EXPECT_EQ(std::string(buf.data(), c.copied), record.substr(0, c.copied));
        EXPECT_EQ(buf[c.copied], 'x') << "nothing written past the copied bytes";
    }
    ULONG cb = 56;
    char buf[56];
    EXPECT_FALSE(PrfQueryProfileData(ini, "Taskwart", "Missing", buf, &cb));
    EXPECT_FALSE(PrfQueryProfileData(0x4711, "Taskwart", "Settings", buf, &cb)) << "no such profile";
}

TEST_F(ProfileTest, NullDataDeletesAKeyAndNullKeyTheApplication) {
    HINI ini = Open();
    PrfWriteProfileString(ini, "A", "k1", "1");
    PrfWriteProfileString(ini, "A", "k2", "2");
    PrfWriteProfileString(ini, "B", "k1", "3");
    EXPECT_TRUE(PrfWriteProfileData(ini, "A", "k1", nullptr, 0));
    EXPECT_EQ(Value(ini, "A", "k1"), "<missing>");
    EXPECT_EQ(Value(ini, "A", "k2"), std::string("2", 2));
    // With a null key the whole application goes, here the remaining k2. The key k1 of application
    // B has to stay, although A had one of the same name.
    EXPECT_TRUE(PrfWriteProfileData(ini, "A", nullptr, nullptr, 0));
    EXPECT_EQ(Value(ini, "A", "k2"), "<missing>");
    EXPECT_EQ(Value(ini, "B", "k1"), std::string("3", 2));
}

TEST_F(ProfileTest, NamesWithADirectoryAreUsedAsTheyAre) {
    fs::path own = root_ / "elsewhere" / "own.ini";
    fs::create_directories(own.parent_path());
    HINI ini = PrfOpenProfile(0, own.c_str());
    ASSERT_NE(ini, 0u);
    PrfWriteProfileString(ini, "A", "k", "v");
    EXPECT_TRUE(fs::exists(own));
    EXPECT_FALSE(fs::exists(Folder() / "own.ini"));
    // A missing folder is not created for a name that carries its own path; the open fails with
    // handle 0.
    EXPECT_EQ(PrfOpenProfile(0, (root_ / "missing-dir" / "x.ini").c_str()), 0u);
}

TEST_F(ProfileTest, WithoutXdgConfigHomeTheFileIsUnderHomeDotConfig) {
    const char* oldHome = std::getenv("HOME");
    // Copied before setenv, because the pointer from getenv may no longer be valid once the
    // variable is changed.
    std::string saved = oldHome ? oldHome : "";
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", root_.c_str(), 1);
    HINI ini = Open();
    PrfWriteProfileString(ini, "A", "k", "v");
    PrfCloseProfile(ini);
    setenv("HOME", saved.c_str(), 1);
    // The root was empty at the start, so the folders .config and taskwart were both made on the
    // way.
    EXPECT_TRUE(fs::exists(root_ / ".config" / "taskwart" / "Wart.INI"));
}

TEST_F(ProfileTest, HandlesOfOneFileShareItsContents) {
    // Two handles, one set of contents. If each handle kept its own copy, the write through b
    // would put back a file without the key that a had just written.
    HINI a = Open(), b = Open();
    ASSERT_NE(a, b);
    PrfWriteProfileString(a, "A", "one", "1");
    PrfWriteProfileString(b, "A", "two", "2");
    PrfCloseProfile(a);
    EXPECT_EQ(Value(b, "A", "one"), std::string("1", 2));
    PrfCloseProfile(b);
    HINI c = Open();
    EXPECT_EQ(Value(c, "A", "one"), std::string("1", 2));
    EXPECT_EQ(Value(c, "A", "two"), std::string("2", 2));
}

TEST_F(ProfileTest, EveryWriteIsOnDiskAtOnceWithNoTemporaryFileLeft) {
    HINI ini = Open();
    PrfWriteProfileString(ini, "Taskwart", "Version", "Taskwart Version 1.2");
    // Without closing: another reader sees the value already.
    std::string onDisk = Slurp(File());
    // Looks for the key's name, not its value: names like this one stand in the file as plain
    // text, while values are written in hex.
    EXPECT_NE(onDisk.find("Version"), std::string::npos);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Wart.INI"});
}

// A write that fails on the way to disk (here: the file-size limit) leaves
// the old file as it was, no temporary file behind, and the profile
// answering with what the file holds.
TEST_F(ProfileTest, AFailedWriteLeavesTheOldFileIntact) {
    HINI ini = Open();
    PrfWriteProfileString(ini, "Taskwart", "Version", "old");
    const std::string before = Slurp(File());

    struct sigaction ignore {
    }, old{};
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // profile code can handle.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    // Just the soft limit is lowered, since an unprivileged process could not raise the hard one
    // again. 16 bytes do not even hold the first line, "TASKWART-PROFILE 1" with its line end,
    // which takes 19.
    tiny.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &tiny);
    const std::string big(4096, 'x');
    BOOL ok = PrfWriteProfileString(ini, "Taskwart", "Version", big.c_str());
    // The limit covers the whole process, so it is lifted before any check can write a message.
    // The signal's old action comes back after that, so the small limit is never in force while
    // the signal could kill the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(ok);
    EXPECT_EQ(Slurp(File()), before);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Wart.INI"});
    EXPECT_EQ(Value(ini, "Taskwart", "Version"), std::string("old", 4));
    EXPECT_TRUE(PrfWriteProfileString(ini, "Taskwart", "Version", "new")) << "writes work again";
}

TEST_F(ProfileTest, DamagedFilesAreReadWithoutCrashAndSetAsideUnchanged) {
    // A good file to damage: three entries.
    {
        HINI ini = Open();
        PrfWriteProfileString(ini, "Taskwart", "A", "first");
        PrfWriteProfileString(ini, "Taskwart", "B", "second");
        PrfWriteProfileString(ini, "Taskwart", "C", "third");
        PrfCloseProfile(ini);
        // Drops what is held in memory, so that the opens below have just the damaged file to go
        // by.
        pmtest::Reset();
    }
    const std::string good = Slurp(File());
    // The first line is the header, so entry A starts behind the first line end and entry B behind
    // the second. This relies on the entries standing in the file in the order A, B, C.
    const std::size_t firstEntry = good.find('\n') + 1;
    const std::size_t secondEntry = good.find('\n', firstEntry) + 1;
    std::string flipped = good;
    flipped[secondEntry + 12] ^= 0x01;  // inside entry B

    struct Case {
        const char* what;
        std::string bytes;
        std::vector<const char*> kept;  // keys still readable
    };
    // Entries are judged one by one: a flipped byte loses B but not C behind it, while a cut loses
    // all from that point on. A missing END line loses no entry, yet the file still counts as
    // damaged. The garbage is built with an explicit length because it starts with a zero byte.
    const Case cases[] = {
        {"empty", "", {}},
        {"cut inside the header", good.substr(0, 7), {}},
        {"cut inside entry B", good.substr(0, secondEntry + 10), {"A"}},
        {"END line missing", good.substr(0, good.rfind("END")), {"A", "B", "C"}},
        {"one byte flipped in B", flipped, {"A", "C"}},
        {"binary garbage", std::string("\x00\xFF\x13\n\x80garbage\n", 14), {}},
        {"a newer version", "TASKWART-PROFILE 2\nEND 0\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Folder());
        fs::create_directories(Folder());
        Spit(File(), c.bytes);

        // Checks both directions: keys listed in kept must be readable, and the others must be
        // missing, not come back with wrong contents.
        auto expectKept = [&](HINI ini) {
            for (const char* key : {"A", "B", "C"}) {
                bool kept = std::find_if(c.kept.begin(), c.kept.end(),
                                         [&](const char* k) { return std::strcmp(k, key) == 0; }) != c.kept.end();
                EXPECT_EQ(Value(ini, "Taskwart", key) != "<missing>", kept) << key;
            }
        };
        HINI ini = Open();
        ASSERT_NE(ini, 0u);
        expectKept(ini);
        // The damaged file is set aside byte for byte, and what could be
        // read from it is in a fresh file at once.
        auto names = FolderNames();
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], "Wart.INI");
        // rfind with position 0 can match at the start alone, so this tests for the prefix. The
        // rest of the name is not fixed here.
        EXPECT_EQ(names[1].rfind("Wart.INI.damaged-", 0), 0u) << names[1];
        EXPECT_EQ(Slurp(Folder() / names[1]), c.bytes);
        // As after a crash: the profile dropped unclosed, nothing written.
        pmtest::Reset();
        ini = Open();
        ASSERT_NE(ini, 0u);
        expectKept(ini);
        EXPECT_EQ(FolderNames(), names) << "the fresh file opens cleanly, nothing more set aside";

        EXPECT_TRUE(PrfWriteProfileString(ini, "Taskwart", "D", "fresh"));
        PrfCloseProfile(ini);
        pmtest::Reset();
        HINI again = Open();
        EXPECT_EQ(Value(again, "Taskwart", "D"), std::string("fresh", 6));
        EXPECT_EQ(FolderNames().size(), 2u) << "the fresh file opens cleanly, nothing more set aside";
        PrfCloseProfile(again);
    }
}

// Files may grow to `bytes` while it lives (SIGXFSZ ignored): a full disk.
class FileSizeLimit {
public:
    // The order matters: the signal is ignored before the limit drops, so no write can kill the
    // process in between. The limit holds for every file the process writes, including the test
    // framework's own output, so an object of this class should live just around the step under
    // test.
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &oldAction_);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit tiny = saved_;
        tiny.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    // Undoes the steps in reverse: first the limit, then the signal's action.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        sigaction(SIGXFSZ, &oldAction_, nullptr);
    }
    // A copy would restore the limit a second time, possibly in the middle of a later one, so
    // copying is ruled out.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct sigaction oldAction_ {};
    rlimit saved_{};
};

// When the salvaged entries cannot be written at once, standard error says
// so, the profile keeps them, and the next change writes them.
TEST_F(ProfileTest, SalvagedEntriesThatCannotBeWrittenAreKeptForTheNextChange) {
    {
        HINI ini = Open();
        PrfWriteProfileString(ini, "Taskwart", "A", "first");
        PrfCloseProfile(ini);
        pmtest::Reset();
    }
    // Cutting at the last "END" removes the closing line: the file counts as damaged, but entry A
    // can still be read from it.
    const std::string damaged = Slurp(File()).substr(0, Slurp(File()).rfind("END"));
    Spit(File(), damaged);

    // Standard error into a pipe: gtest's capture file would be limited too.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int savedStderr = ::dup(2);
    ::dup2(pipeFds[1], 2);
    // Declared outside the block so the handle outlives the limit, which covers just the open.
    // Eight bytes are fewer than the header line, so the fresh file cannot be written.
    HINI ini = 0;
    {
        FileSizeLimit full(8);
        ini = Open();
    }
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    ::close(pipeFds[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    ASSERT_NE(ini, 0u);
    // The message must name the file, since the user needs to know which profile is affected. The
    // wording is compared literally, so a changed text has to be changed here too.
    EXPECT_NE(
        said.find("kann die aus dem beschädigten Profil " + File().string() + " gelesenen Einträge nicht schreiben: "),
        std::string::npos)
        << said;
    EXPECT_EQ(Value(ini, "Taskwart", "A"), std::string("first", 6));
    const auto names = FolderNames();
    ASSERT_EQ(names.size(), 2u);
    // The damaged bytes are longer than the 8 allowed, so a copy could not have been written under
    // the limit; the set-aside file has to come about without writing its contents anew.
    EXPECT_EQ(Slurp(Folder() / names[1]), damaged) << "set aside all the same";

    EXPECT_TRUE(PrfWriteProfileString(ini, "Taskwart", "B", "second"));
    // Dropped without a close, so both entries below come from the disk: the write of B must have
    // carried the salvaged A along.
    pmtest::Reset();
    ini = Open();
    EXPECT_EQ(Value(ini, "Taskwart", "A"), std::string("first", 6));
    EXPECT_EQ(Value(ini, "Taskwart", "B"), std::string("second", 7));
    EXPECT_EQ(FolderNames(), names);
}

// Something that is not a profile file where one is looked for: the
// profile cannot be on disk, standard error says why, nothing is moved;
// the profile is kept in memory for the run.
TEST_F(ProfileTest, NoFileWhereTheProfileShouldBeIsLeftAloneAndReported) {
    struct Case {
        const char* what;
        std::function<void()> make;
        fs::path named;  // in the message
        const char* reason;
    };
    // Each case builds its obstacle through make, and names the path and the reason that the
    // message has to give. In the first, a file inside the folder shows later that the contents
    // were not touched.
    const Case cases[] = {
        {"a folder in the profile's place",
         [&] {
             fs::create_directories(File());
             Spit(File() / "inside", "kept");
         },
         File(), "nicht öffnen: es ist ein Ordner, keine Datei\n"},
        {"a file in the configuration folder's place", [&] { Spit(Folder(), "kept"); }, Folder(),
         "nicht öffnen: Ist kein Verzeichnis\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, whether this path is a folder or a plain file.
        fs::remove_all(Folder());
        c.make();
        // The listing taken here is compared again after the close, which shows that nothing was
        // moved, added or removed, not even a set-aside copy.
        const auto before = TreeBelow(root_);

        ::testing::internal::CaptureStderr();
        const HINI ini = Open();
        // The framework's capture file is good enough here, because no file-size limit is in
        // force.
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.named.string()), std::string::npos) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        ASSERT_NE(ini, 0u) << "not even kept in memory";
        EXPECT_TRUE(PrfWriteProfileString(ini, "Taskwart", "A", "in memory"));
        EXPECT_EQ(Value(ini, "Taskwart", "A"), std::string("in memory", 10));
        EXPECT_TRUE(PrfCloseProfile(ini));

        EXPECT_EQ(TreeBelow(root_), before);
    }
    // The last case left a plain file at this path, and its bytes must still be there after a
    // write that stayed in memory. A case added behind it would break this check.
    EXPECT_EQ(Slurp(Folder()), "kept");
}

// A profile whose lines end in CR LF (an editor or a copy changed them)
// reads as it is, and the next write ends its lines with LF again.
TEST_F(ProfileTest, LinesEndedByCrLfAreRead) {
    {
        HINI ini = Open();
        PrfWriteProfileString(ini, "Taskwart", "A", "first");
        PrfWriteProfileString(ini, "Taskwart", "B", "second");
        PrfCloseProfile(ini);
        pmtest::Reset();
    }
    std::string crlf;
    // Turns each line end into CR LF and leaves the other bytes alone, as an editor might.
    for (char c : Slurp(File())) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Spit(File(), crlf);

    HINI ini = Open();
    ASSERT_NE(ini, 0u);
    EXPECT_EQ(Value(ini, "Taskwart", "A"), std::string("first", 6));
    EXPECT_EQ(Value(ini, "Taskwart", "B"), std::string("second", 7));
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"Wart.INI"}) << "nothing set aside";
    EXPECT_TRUE(PrfWriteProfileString(ini, "Taskwart", "C", "third"));
    EXPECT_EQ(Slurp(File()).find('\r'), std::string::npos);
    // The closing line carries the number of entries: A, B and now C make 3.
    EXPECT_NE(Slurp(File()).find("END 3\n"), std::string::npos);
}

// A profile that is a symbolic link stays one: writes go to the file it
// leads to, wherever that is and whether or not it exists yet, and a
// damaged target is set aside beside itself.
TEST_F(ProfileTest, ALinkedProfileIsWrittenThroughToItsTarget) {
    struct Case {
        const char* what;
        std::string linkText;  // as the link holds it
        fs::path target;       // where it leads
        std::string before;    // the target's bytes, or none
    };
    const fs::path elsewhere = root_ / "elsewhere";
    // Relative link texts are resolved from the link's own folder, so "../elsewhere/real.ini" in
    // root_/taskwart leads to root_/elsewhere/real.ini. "<good>" is replaced below by the bytes of
    // an intact profile, and an empty string means the target is not created. The last case has a
    // header but no END line, which makes it damaged.
    const Case cases[] = {
        {"absolute, to a profile", (elsewhere / "real.ini").string(), elsewhere / "real.ini", "<good>"},
        {"relative, to a profile", "../elsewhere/real.ini", elsewhere / "real.ini", "<good>"},
        {"to a file not there yet", "../elsewhere/new.ini", elsewhere / "new.ini", ""},
        {"through a second link", "../elsewhere/hop", elsewhere / "real.ini", "<good>"},
        {"to a damaged profile", (elsewhere / "real.ini").string(), elsewhere / "real.ini", "TASKWART-PROFILE 1\n"},
    };
    // A good profile's bytes, made in a folder of its own.
    std::string good;
    {
        // Another configuration folder for the moment, so that making the sample leaves nothing in
        // the one under test. It is set back before the cases run.
        setenv("XDG_CONFIG_HOME", (root_ / "maker").c_str(), 1);
        HINI ini = Open();
        PrfWriteProfileString(ini, "Taskwart", "A", "first");
        PrfCloseProfile(ini);
        pmtest::Reset();
        good = Slurp(root_ / "maker" / "taskwart" / "Wart.INI");
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pmtest::Reset();
        fs::remove_all(Folder());
        fs::remove_all(elsewhere);
        fs::create_directories(Folder());
        fs::create_directories(elsewhere);
        // The intermediate link exists in all cases, though just one goes through it; the listing
        // further down leaves it out for that reason.
        fs::create_symlink("real.ini", elsewhere / "hop");
        const std::string before = c.before == "<good>" ? good : c.before;
        // Without bytes there is no target, and the link made next points at nothing until the
        // first write.
        if (!before.empty()) Spit(c.target, before);
        fs::create_symlink(c.linkText, File());

        HINI ini = Open();
        ASSERT_NE(ini, 0u);
        if (c.before == "<good>") {
            EXPECT_EQ(Value(ini, "Taskwart", "A"), std::string("first", 6));
        }
        EXPECT_TRUE(PrfWriteProfileString(ini, "Taskwart", "B", "second"));

        EXPECT_TRUE(fs::is_symlink(File())) << "the link is kept";
        // Renaming a finished file onto the link's own path would replace the link, so the writer
        // has to find the target first. An unchanged link text shows that the link was not rebuilt
        // either.
        EXPECT_EQ(fs::read_symlink(File()).string(), c.linkText);
        EXPECT_NE(Slurp(c.target).find("Taskwart B"), std::string::npos) << "written to the target";
        EXPECT_EQ(FolderNames(), std::vector<std::string>{"Wart.INI"}) << "nothing beside the link";
        // Collects what stands beside the target apart from the extra link: a leftover temporary
        // file would show up here, as does the set-aside copy of a damaged target.
        std::vector<std::string> beside;
        for (const auto& e : fs::directory_iterator(elsewhere))
            if (e.path() != c.target && e.path().filename() != "hop") beside.push_back(e.path().filename().string());
        if (c.before == "<good>" || before.empty()) {
            EXPECT_TRUE(beside.empty()) << beside.front();
        } else {
            ASSERT_EQ(beside.size(), 1u);
            EXPECT_EQ(beside[0].rfind(c.target.filename().string() + ".damaged-", 0), 0u) << beside[0];
            EXPECT_EQ(Slurp(elsewhere / beside[0]), before) << "the damaged bytes are kept";
        }
        PrfCloseProfile(ini);
    }
}

// A file far larger than any profile the program writes (here with an
// intact entry that would read) is set aside without being read, quickly
// and without taking its size in memory; the fresh profile is empty. A
// write that would make the profile that large is refused.
TEST_F(ProfileTest, AFileFarLargerThanAnyProfileIsSetAsideUnread) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    // The first case is serialized directly, because the profile calls would refuse a value of
    // this size: 1 MB of data becomes 2 MB of hex digits. The second would be slow to go through
    // line by line. The third gets its length from resize_file, so little disk is used where
    // sparse files are supported, but reading it would take 1 GB of memory.
    const Case cases[] = {
        {"an intact profile 2 MB long",
         [&] {
             pm::internal::ProfileEntries entries;
             entries[{"Taskwart", "A"}] = std::string("first", 6);
             entries[{"Taskwart", "Big"}] = std::string(1 << 20, 'x');
             Spit(File(), pm::internal::SerializeProfile(entries));
         }},
        {"100 MB of line ends",
         [&] {
             std::ofstream out(File(), std::ios::binary);
             const std::string block(1 << 20, '\n');
             for (int i = 0; i < 100; ++i) out << block;
         }},
        {"a sparse file of 1 GB",
         [&] {
             Spit(File(), "TASKWART-PROFILE 1\n");
             fs::resize_file(File(), std::uintmax_t{1} << 30);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pmtest::Reset();
        fs::remove_all(Folder());
        fs::create_directories(Folder());
        c.make();
        // Taken before the open, so the set-aside file can be compared by length without the test
        // reading up to 1 GB itself.
        const auto size = fs::file_size(File());

        HINI ini = 0;
        const std::string said = StandardErrorOf([&] { ini = Open(); });
        ASSERT_NE(ini, 0u);
        EXPECT_NE(said.find("ist größer als 1048576 Bytes"), std::string::npos) << said;
        EXPECT_EQ(Value(ini, "Taskwart", "A"), "<missing>") << "nothing of it read";
        const auto names = FolderNames();
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[1].rfind("Wart.INI.damaged-", 0), 0u) << names[1];
        EXPECT_EQ(fs::file_size(Folder() / names[1]), size) << "set aside whole";
        // Nothing was salvaged, so the replacement is the smallest valid profile, the header and a
        // count of 0, and it is on disk before any write.
        EXPECT_EQ(Slurp(File()), "TASKWART-PROFILE 1\nEND 0\n");
        PrfCloseProfile(ini);
    }

    pmtest::Reset();
    HINI ini = Open();
    const std::string before = Slurp(File());
    // 524289 characters become at least 1048578 hex digits, just above the limit of 1048576, even
    // before names and header are counted.
    const std::string big((1 << 20) / 2 + 1, 'x');  // twice that in hex
    BOOL ok = TRUE;
    const std::string said = StandardErrorOf([&] { ok = PrfWriteProfileString(ini, "Taskwart", "Big", big.c_str()); });
    EXPECT_FALSE(ok);
    EXPECT_NE(said.find("das Profil würde größer als erlaubt"), std::string::npos) << said;
    EXPECT_EQ(Slurp(File()), before);
    // The refused value must not linger in memory either, or the next small write would try to
    // save it again.
    EXPECT_EQ(Value(ini, "Taskwart", "Big"), "<missing>");
    PrfCloseProfile(ini);
}

// With a full disk the salvaged entries cannot replace a damaged file:
// every start finds it damaged again, and sets it aside only the first time.
TEST_F(ProfileTest, ADamagedFileIsSetAsideOnceWhileItCannotBeReplaced) {
    {
        HINI ini = Open();
        PrfWriteProfileString(ini, "Taskwart", "A", "first");
        PrfCloseProfile(ini);
        pmtest::Reset();
    }
    const std::string damaged = Slurp(File()).substr(0, Slurp(File()).rfind("END"));
    Spit(File(), damaged);

    std::vector<std::string> first;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        // Forgets what the previous round held in memory, so each round opens the file like a new
        // start of the program.
        pmtest::Reset();
        HINI ini = 0;
        StandardErrorOf([&] {
            // Lives inside the step, so the limit is gone before standard error is restored and
            // before the checks run.
            FileSizeLimit full(8);
            ini = Open();
        });
        ASSERT_NE(ini, 0u);
        EXPECT_EQ(Value(ini, "Taskwart", "A"), std::string("first", 6));
        EXPECT_EQ(Slurp(File()), damaged) << "the disk is full: not replaced";
        // The first start may add the set-aside file; the later ones must find exactly these
        // names, suffix included.
        if (start == 0) first = FolderNames();
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(FolderNames(), first);
    }
    // Once there is room again, the next change writes the entries.
    EXPECT_TRUE(PrfWriteProfileString(Open(), "Taskwart", "B", "second"));
    EXPECT_NE(Slurp(File()), damaged);
    EXPECT_EQ(Slurp(Folder() / first[1]), damaged);
}

// The temporary files of writes that were killed halfway are cleared away
// when the profile is first opened: only files of that exact pattern in
// the profile's folder, not locked by a writer and not changed just now.
TEST_F(ProfileTest, StaleTemporaryFilesOfKilledWritesAreClearedAtTheFirstOpen) {
    fs::create_directories(Folder());
    const auto aMinuteAgo = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    // Writes a temporary file and, if asked, dates it a minute back. Without that its time is now,
    // which makes it look like a write still going on.
    auto make = [&](const std::string& name, bool old) {
        Spit(Folder() / name, "TASKWART-PROFILE 1\n");
        if (old) fs::last_write_time(Folder() / name, aMinuteAgo);
    };
    // Just the first two fulfil all conditions: hidden, this profile's name, a suffix of six
    // characters, old, and unlocked. Each name after them breaks exactly one, as does the folder
    // below, which is old and well named but not a file.
    make(".Wart.INI.tmp-a1B2c3", true);   // left by a killed write
    make(".Wart.INI.tmp-Zz9_x0", true);   // another one
    make(".Wart.INI.tmp-fresh0", false);  // a write going on now
    make(".Wart.INI.tmp-locked", true);   // a writer holds it
    make(".Wart.INI.tmp-toolong", true);  // not mkstemp's pattern
    make(".Other.INI.tmp-a1B2c3", true);  // another profile's
    make("Wart.INI.tmp-a1B2c3", true);    // not a hidden one
    fs::create_directory(Folder() / ".Wart.INI.tmp-folder");
    fs::last_write_time(Folder() / ".Wart.INI.tmp-folder", aMinuteAgo);
    // flock belongs to the open file, not to the process, so a lock held through this descriptor
    // also blocks a second open in the same process. That lets the test play the other writer. It
    // must stay open until the profile has been opened, as closing it releases the lock.
    const int held = ::open((Folder() / ".Wart.INI.tmp-locked").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    HINI ini = Open();
    ::close(held);
    ASSERT_NE(ini, 0u);
    // Wart.INI itself is not in the list: opening a profile that does not exist yet creates no
    // file. The first write adds it as the seventh name.
    EXPECT_EQ(FolderNames(),
              (std::vector<std::string>{".Other.INI.tmp-a1B2c3", ".Wart.INI.tmp-folder", ".Wart.INI.tmp-fresh0",
                                        ".Wart.INI.tmp-locked", ".Wart.INI.tmp-toolong", "Wart.INI.tmp-a1B2c3"}));
    // Writes go on as before.
    EXPECT_TRUE(PrfWriteProfileString(ini, "Taskwart", "A", "first"));
    EXPECT_EQ(FolderNames().size(), 7u);
}

// Four threads share one handle and write ten different keys each. After the reset all 40 must be
// read back from disk, so a write that saved an outdated set of entries over another thread's key
// would show up as a missing value.
TEST_F(ProfileTest, ThreadsWriteOneProfileTogether) {
    HINI ini = Open();
    constexpr int kThreads = 4, kKeys = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([=] {
            for (int k = 0; k < kKeys; ++k) {
                std::string key = "k" + std::to_string(t) + "-" + std::to_string(k);
                PrfWriteProfileString(ini, "Taskwart", key.c_str(), key.c_str());
            }
        });
    for (auto& th : threads) th.join();
    PrfCloseProfile(ini);
    pmtest::Reset();
    ini = Open();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k) {
            std::string key = "k" + std::to_string(t) + "-" + std::to_string(k);
            EXPECT_EQ(Value(ini, "Taskwart", key.c_str()), key + '\0');
        }
}

}  // namespace
