// The SQLite hives on real files in a temporary folder, and the in-memory hives.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/registry/registry.h"
#include "tempfolder.h"

namespace vantrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using Bytes = std::vector<std::uint8_t>;

// Short names for the two hives used throughout.
constexpr Hive user = Hive::currentuser;
constexpr Hive machine = Hive::localmachine;

// Keeps the setuid, setgid and sticky bits, so 0600 means no others are set. A failed stat is
// reported, and the zeroed struct then gives mode 0.
mode_t modeof(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Collects files the registry set aside, recognised by ".unreadable-" in their names; the rest of
// the name is not checked.
std::vector<fs::path> setaside(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename().string().find(".unreadable-") != std::string::npos) {
            out.push_back(e.path());
        }
    }
    return out;
}

class SqliteRegistryTest : public ::testing::Test {
  protected:
    // Each call opens both hives afresh from the same paths, so a second open() stands in for a
    // restart. The test never creates home/config or var.
    std::unique_ptr<Registry> open() {
        return makesqliteregistry(dir / "home/config/settings.db", dir / "var/machine.db");
    }
    TempFolder dir;
};

TEST(CanonicalKey, SeparatorsAreNormalised) {
    // Leading, trailing and doubled backslashes are dropped. A lone backslash and the empty string
    // both become the root "".
    EXPECT_EQ(canonicalkey("\\SOFTWARE\\Tavirok"), "SOFTWARE\\Tavirok");
    EXPECT_EQ(canonicalkey("SOFTWARE\\\\Tavirok\\"), "SOFTWARE\\Tavirok");
    EXPECT_EQ(canonicalkey("\\"), "");
    EXPECT_EQ(canonicalkey(""), "");
}

TEST_F(SqliteRegistryTest, ValuesOfEveryTypeSurviveARestart) {
    {
        auto reg = open();
        // A key must exist, here made by opening with create, before values can be written under
        // it.
        ASSERT_EQ(reg->openkey(user, "Software\\Tavirok", true), RegistryStatus::ok);
        EXPECT_EQ(reg->writevalue(user, "Software\\Tavirok", "username", std::string("张三 x")),
                  RegistryStatus::ok);
        EXPECT_EQ(reg->writevalue(user, "Software\\Tavirok", "aclcheck", std::uint32_t{1}),
                  RegistryStatus::ok);
        // 0xFFFFFFFF checks that the top of the unsigned 32-bit range survives storage.
        EXPECT_EQ(reg->writevalue(user, "Software\\Tavirok", "big", std::uint32_t{0xFFFFFFFF}),
                  RegistryStatus::ok);
        EXPECT_EQ(reg->writevalue(user, "Software\\Tavirok", "password", Bytes{0, 1, 255}),
                  RegistryStatus::ok);
        // Empty binary and empty string are different types and must read back as such.
        EXPECT_EQ(reg->writevalue(user, "Software\\Tavirok", "none", Bytes{}), RegistryStatus::ok);
        EXPECT_EQ(reg->writevalue(user, "Software\\Tavirok", "empty", std::string()),
                  RegistryStatus::ok);
        // Created with a leading backslash and written without one: both name the same key.
        ASSERT_EQ(reg->openkey(machine, "\\SOFTWARE\\Tavirok", true), RegistryStatus::ok);
        EXPECT_EQ(reg->writevalue(machine, "SOFTWARE\\Tavirok", "IPCombobox2", std::string("3")),
                  RegistryStatus::ok);
    }
    auto reg = open();
    RegistryValue v;
    ASSERT_EQ(reg->readvalue(user, "Software\\Tavirok", "username", v), RegistryStatus::ok);
    EXPECT_EQ(v, RegistryValue(std::string("张三 x")));
    ASSERT_EQ(reg->readvalue(user, "Software\\Tavirok", "aclcheck", v), RegistryStatus::ok);
    EXPECT_EQ(v, RegistryValue(std::uint32_t{1}));
    ASSERT_EQ(reg->readvalue(user, "Software\\Tavirok", "big", v), RegistryStatus::ok);
    EXPECT_EQ(v, RegistryValue(std::uint32_t{0xFFFFFFFF}));
    ASSERT_EQ(reg->readvalue(user, "Software\\Tavirok", "password", v), RegistryStatus::ok);
    EXPECT_EQ(v, RegistryValue(Bytes{0, 1, 255}));
    ASSERT_EQ(reg->readvalue(user, "Software\\Tavirok", "none", v), RegistryStatus::ok);
    EXPECT_EQ(v, RegistryValue(Bytes{}));
    ASSERT_EQ(reg->readvalue(user, "Software\\Tavirok", "empty", v), RegistryStatus::ok);
    EXPECT_EQ(v, RegistryValue(std::string()));
    ASSERT_EQ(reg->readvalue(machine, "SOFTWARE\\Tavirok", "IPCombobox2", v), RegistryStatus::ok);
    EXPECT_EQ(v, RegistryValue(std::string("3")));
    // A clean run leaves no problems to report.
    EXPECT_TRUE(reg->takeproblems().empty());
}

TEST_F(SqliteRegistryTest, KeysAndNamesIgnoreCaseAndSeparators) {
    auto reg = open();
    // Without create a missing key is notfound, and writing under it fails the same way.
    EXPECT_EQ(reg->openkey(user, "Software\\Tavirok", false), RegistryStatus::notfound);
    EXPECT_EQ(reg->writevalue(user, "Software\\Tavirok", "x", std::string("1")),
              RegistryStatus::notfound);
    ASSERT_EQ(reg->openkey(user, "\\Software\\Tavirok\\", true), RegistryStatus::ok);
    EXPECT_EQ(reg->openkey(user, "SOFTWARE", false), RegistryStatus::ok);  // ancestors made too
    EXPECT_EQ(reg->openkey(user, "software\\tavirok", false), RegistryStatus::ok);
    // The empty path is the hive root, which is reported as present.
    EXPECT_EQ(reg->openkey(user, "", false), RegistryStatus::ok);

    ASSERT_EQ(reg->writevalue(user, "software\\TAVIROK", "SavePassword", std::uint32_t{1}),
              RegistryStatus::ok);
    RegistryValue v;
    // Value names match whatever their case.
    EXPECT_EQ(reg->readvalue(user, "Software\\Tavirok", "savepassword", v), RegistryStatus::ok);
    EXPECT_EQ(reg->readvalue(user, "Software\\Tavirok", "missing", v), RegistryStatus::notfound);
    EXPECT_EQ(reg->readvalue(user, "Software\\Other", "savepassword", v), RegistryStatus::notfound);
    // A write replaces the value whatever its type was.
    ASSERT_EQ(reg->writevalue(user, "Software\\Tavirok", "savepassword", std::string("yes")),
              RegistryStatus::ok);
    EXPECT_EQ(reg->readvalue(user, "Software\\Tavirok", "SAVEPASSWORD", v), RegistryStatus::ok);
    EXPECT_EQ(v, RegistryValue(std::string("yes")));
    // The two hives are separate.
    EXPECT_EQ(reg->openkey(machine, "Software\\Tavirok", false), RegistryStatus::notfound);
}

TEST_F(SqliteRegistryTest, HiveFilesGetTheirModes) {
    auto reg = open();
    ASSERT_EQ(reg->openkey(user, "a", true), RegistryStatus::ok);
    ASSERT_EQ(reg->openkey(machine, "a", true), RegistryStatus::ok);
    // The user hive is 0600 in a 0700 folder; the machine hive is 0644 so other users can read it.
    EXPECT_EQ(modeof(dir / "home/config/settings.db"), 0600u);
    EXPECT_EQ(modeof(dir / "home/config"), 0700u);
    EXPECT_EQ(modeof(dir / "var/machine.db"), 0644u);
}

TEST_F(SqliteRegistryTest, AWidenedUserHiveIsMadePrivateAgain) {
    { ASSERT_EQ(open()->openkey(user, "a", true), RegistryStatus::ok); }
    ::chmod((dir / "home/config/settings.db").c_str(), 0644);
    // Opening without create still resets the widened user hive to 0600.
    ASSERT_EQ(open()->openkey(user, "a", false), RegistryStatus::ok);
    EXPECT_EQ(modeof(dir / "home/config/settings.db"), 0600u);
}

TEST_F(SqliteRegistryTest, AHiveRemovedWhileOpenIsStartedAgainOnDisk) {
    auto reg = open();
    ASSERT_EQ(reg->openkey(user, "a", true), RegistryStatus::ok);
    // The file is deleted behind the open registry. The reopen after reset shows the next write
    // went to a new file on disk.
    fs::remove(dir / "home/config/settings.db");
    ASSERT_EQ(reg->openkey(user, "a", true), RegistryStatus::ok);
    ASSERT_EQ(reg->writevalue(user, "a", "v", std::string("kept")), RegistryStatus::ok);
    reg.reset();
    RegistryValue v;
    EXPECT_EQ(open()->readvalue(user, "a", "v", v), RegistryStatus::ok);
}

// Files that are not hives of this program are kept aside, reported once, and replaced by a
// fresh hive.
struct ForeignFile {
    // Also used as the test name suffix.
    const char* what;
    // Writes the foreign file at the given path.
    void (*make)(const std::string& path);
};

void garbage(const std::string& path) {
    // 5000 bytes of filler followed by text, not a database file.
    TempFolder::write(path, std::string(5000, 'x') + "not a database");
}

// A valid SQLite database holding an unrelated table.
void othersqlite(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE customers(name); INSERT INTO customers VALUES('kept')", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
}

// Sets an application id, a user_version of 9 and an unknown table. The test expects this set
// aside like the others.
void newerhive(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db,
                 "PRAGMA application_id=1448366664; PRAGMA user_version=9;"
                 "CREATE TABLE future(x)",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Builds a real hive of 30 values of 3000 bytes each, then cuts the file to half its size.
void truncatedhive(const std::string& path) {
    {
        auto reg = makesqliteregistry(path, path + ".machine");
        ASSERT_EQ(reg->openkey(user, "a", true), RegistryStatus::ok);
        for (int i = 0; i < 30; ++i) {
            reg->writevalue(user, "a", "v" + std::to_string(i), std::string(3000, 'v'));
        }
    }
    fs::resize_file(path, fs::file_size(path) / 2);
}

class SetAside : public ::testing::TestWithParam<ForeignFile> {};

TEST_P(SetAside, IsKeptReportedOnceAndReplaced) {
    TempFolder dir;
    std::string path = dir / "settings.db";
    // The foreign file is made first and its bytes saved, to compare with the set-aside copy.
    GetParam().make(path);
    std::string before = TempFolder::read(path);

    auto reg = makesqliteregistry(path, dir / "machine.db");
    ASSERT_EQ(reg->openkey(user, "Software\\Tavirok", true), RegistryStatus::ok);
    ASSERT_EQ(reg->writevalue(user, "Software\\Tavirok", "k", std::string("v")),
              RegistryStatus::ok);

    // Exactly one problem is reported; it names the set-aside path, and the copy keeps the
    // original bytes.
    auto problems = reg->takeproblems();
    ASSERT_EQ(problems.size(), 1u);
    auto kept = setaside(dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(problems[0].find(kept[0].string()), std::string::npos) << problems[0];
    EXPECT_EQ(TempFolder::read(kept[0].string()), before);
    // takeproblems empties the list, so a second call returns nothing.
    EXPECT_TRUE(reg->takeproblems().empty());

    // On the next start the fresh hive written above opens without problems.
    auto again = makesqliteregistry(path, dir / "machine.db");
    RegistryValue v;
    EXPECT_EQ(again->readvalue(user, "Software\\Tavirok", "k", v), RegistryStatus::ok);
    EXPECT_TRUE(again->takeproblems().empty());
}

// Each case's `what` becomes the test name suffix.
INSTANTIATE_TEST_SUITE_P(Files, SetAside,
                         ::testing::Values(ForeignFile{"garbage", garbage},
                                           ForeignFile{"othersqlite", othersqlite},
                                           ForeignFile{"newerhive", newerhive},
                                           ForeignFile{"truncatedhive", truncatedhive}),
                         [](const auto& param) { return std::string(param.param.what); });

// A user who may not write the machine hive is refused everything in it, reads included,
// while the user hive works. Runs as an unprivileged user when the test runs as root.
TEST_F(SqliteRegistryTest, MachineHiveWithoutWriteRightIsAccessDenied) {
    std::string machinehive = dir / "var/machine.db";
    {
        auto reg = open();
        ASSERT_EQ(reg->openkey(machine, "SOFTWARE\\Tavirok", true), RegistryStatus::ok);
        ASSERT_EQ(reg->writevalue(machine, "SOFTWARE\\Tavirok", "AREACombobox2", std::string("2")),
                  RegistryStatus::ok);
    }
    ::chmod(dir.path().c_str(), 0755);
    // The temporary folder is opened to others and home made writable by all, so an unprivileged
    // user can create its own hive there.
    fs::create_directories(dir.path() / "home");
    ::chmod((dir / "home").c_str(), 0777);

    // Each refusal returns its own code, so the exit status tells which check failed; 0 means all
    // passed.
    auto check = [&]() -> int {
        auto reg = makesqliteregistry(dir / "home/mine.db", machinehive);
        RegistryValue v;
        // Even opening with create is refused when the user cannot write the hive.
        if (reg->openkey(machine, "SOFTWARE\\Tavirok", true) != RegistryStatus::accessdenied)
            return 1;
        if (reg->readvalue(machine, "SOFTWARE\\Tavirok", "AREACombobox2", v) !=
            RegistryStatus::accessdenied)
            return 2;
        if (reg->writevalue(machine, "SOFTWARE\\Tavirok", "AREACombobox2", std::string("5")) !=
            RegistryStatus::accessdenied)
            return 3;
        // The user hive in home still works for the same user.
        if (reg->openkey(user, "Software\\Tavirok", true) != RegistryStatus::ok) return 4;
        // A machine hive whose folder cannot be made is refused the same way.
        auto nofolder = makesqliteregistry(dir / "home/mine.db", dir / "var/sub/machine.db");
        // var/sub does not exist, and var is not writable for this user.
        if (nofolder->openkey(machine, "x", true) != RegistryStatus::accessdenied) return 5;
        return 0;
    };

    // Permission bits do not stop root, so the check runs in a child that drops to uid and gid
    // 65534. The gid goes first because after setuid it can no longer be changed. Exit 100 means
    // the drop failed.
    if (::geteuid() == 0) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
            ::_exit(check());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child ended by a signal fails here instead of passing.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        ::chmod((dir / "var").c_str(), 0555);
        ::chmod(machinehive.c_str(), 0444);
        // When not root, var and the machine hive are made read-only only for the check. They are
        // restored afterwards because the owner's read below needs write access.
        EXPECT_EQ(check(), 0);
        ::chmod((dir / "var").c_str(), 0755);
        ::chmod(machinehive.c_str(), 0644);
    }
    // Nothing was changed by the refused user.
    auto reg = open();
    // Read back as the owner: the value is still "2".
    RegistryValue v;
    ASSERT_EQ(reg->readvalue(machine, "SOFTWARE\\Tavirok", "AREACombobox2", v), RegistryStatus::ok);
    EXPECT_EQ(v, RegistryValue(std::string("2")));
}

TEST(SimRegistry, BehavesLikeTheHives) {
    // The in-memory hives follow the same rules: keys are created on open along with their
    // ancestors, names ignore case, and writes under missing keys give notfound.
    SimRegistry reg;
    EXPECT_EQ(reg.openkey(user, "Software\\Tavirok", false), RegistryStatus::notfound);
    ASSERT_EQ(reg.openkey(user, "\\Software\\Tavirok", true), RegistryStatus::ok);
    EXPECT_EQ(reg.openkey(user, "software", false), RegistryStatus::ok);
    ASSERT_EQ(reg.writevalue(user, "SOFTWARE\\tavirok", "Name", std::string("a")),
              RegistryStatus::ok);
    RegistryValue v;
    ASSERT_EQ(reg.readvalue(user, "Software\\Tavirok", "name", v), RegistryStatus::ok);
    EXPECT_EQ(v, RegistryValue(std::string("a")));
    EXPECT_EQ(reg.writevalue(user, "Software\\Missing", "name", std::string("a")),
              RegistryStatus::notfound);
    // Adding a hive to denied refuses both opening and reading in it.
    reg.denied.insert(machine);
    EXPECT_EQ(reg.openkey(machine, "SOFTWARE", true), RegistryStatus::accessdenied);
    EXPECT_EQ(reg.readvalue(machine, "SOFTWARE", "x", v), RegistryStatus::accessdenied);
}

}  // namespace
}  // namespace vantrel::platform
