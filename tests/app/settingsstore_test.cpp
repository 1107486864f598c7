// The settings access layer and the program's stored values: over the in-memory hives for
// the rules, over real SQLite hives and a real key file for surviving a restart.
#include "app/settingsstore.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/protect/protect.h"
#include "platform/registry/registry.h"

namespace vantrel {
namespace {

using platform::Hive;
using platform::RegistryStatus;
using platform::RegistryValue;
using Bytes = std::vector<std::uint8_t>;

// Every test gets a fresh SimRegistry and SimProtect, and store is built over both; it must stay
// declared after them, because members are constructed in declaration order and store takes
// references to the two.
class SettingsStoreTest : public ::testing::Test {
  protected:
    // Writes a raw value of any type straight into the user key, past the store's type checks, so
    // a test can plant wrong-typed or legacy values; the key is opened with create first so this
    // works before the store has run. A failed ASSERT here ends only this helper, not the calling
    // test.
    void put(std::string_view name, const RegistryValue& v) {
        ASSERT_EQ(registry.openkey(Hive::currentuser, userkey, true), RegistryStatus::ok);
        ASSERT_EQ(registry.writevalue(Hive::currentuser, userkey, name, v), RegistryStatus::ok);
    }
    // Reads the raw value back with its exact type, so tests can tell a 32-bit number from text or
    // bytes; any status other than ok, missing included, gives nullopt.
    std::optional<RegistryValue> stored(std::string_view name) {
        RegistryValue v;
        if (registry.readvalue(Hive::currentuser, userkey, name, v) != RegistryStatus::ok) {
            return std::nullopt;
        }
        return v;
    }

    platform::SimRegistry registry;
    platform::SimProtect protect;
    SettingsStore store{registry, protect};
};

// On an empty registry every read gives empty text or false rather than raising, and the two keys
// can then be opened without create, so reading alone has created both the user and the machine
// key.
TEST_F(SettingsStoreTest, FirstRunReadsEmptyAndFalseAndCreatesTheKeys) {
    EXPECT_FALSE(store.readflag(setting::savepassword));
    EXPECT_EQ(store.readtext(setting::savelang), "");
    EXPECT_EQ(store.readtext(setting::username), "");
    EXPECT_EQ(store.readpassword(), "");
    EXPECT_FALSE(store.exists(setting::savelang));
    StoredOptions s = store.readoptions();
    EXPECT_EQ(s.selectdnsindex, "");
    EXPECT_EQ(s.selectdnsvalue, "");
    EXPECT_EQ(s.options.acltime, "");
    EXPECT_EQ(s.options.shortcutname, "");
    EXPECT_EQ(s.options.redialtime, "");
    EXPECT_FALSE(s.options.aclcheck || s.options.shortcutkeycheck || s.options.acldelcheck ||
                 s.options.redialcheck || s.options.stoplocalcheck);
    EXPECT_EQ(store.readmachinetext(setting::areaindex), "");
    EXPECT_EQ(registry.openkey(Hive::currentuser, "Software\\Tavirok", false), RegistryStatus::ok);
    EXPECT_EQ(registry.openkey(Hive::localmachine, "SOFTWARE\\Tavirok", false), RegistryStatus::ok);
}

// A value of the wrong type raises on read and on write, and the stored value stays.
struct WrongType {
    // Used as the case name in the generated test names.
    const char* what;
    // The value planted before the reads and writes, and expected unchanged after them.
    RegistryValue stored;
    // Picks the flag calls when true, the text calls when false.
    bool readasflag;
};

class WrongTypeTest : public SettingsStoreTest, public ::testing::WithParamInterface<WrongType> {};

// Both the read and the write must raise, and afterwards the planted value must be unchanged and
// still present, so a rejected write neither overwrites nor deletes it.
TEST_P(WrongTypeTest, ReadAndWriteRaise) {
    const WrongType& c = GetParam();
    put("value", c.stored);
    strings4 reg(registry);
    reg.regopen(Hive::currentuser, userkey, true);
    reg.regselect("value");
    if (c.readasflag) {
        EXPECT_THROW(reg.regreadflag(), SettingsError);
        EXPECT_THROW(reg.regwriteflag(true), SettingsError);
    } else {
        EXPECT_THROW(reg.regreadtext(), SettingsError);
        EXPECT_THROW(reg.regwritetext("x"), SettingsError);
    }
    EXPECT_EQ(stored("value"), c.stored);
    EXPECT_TRUE(reg.regexists("value"));
}

// Text or bytes where a flag is expected, a number or bytes where text is expected; the name
// lambda turns `what` into the case name, which must hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Values, WrongTypeTest,
                         ::testing::Values(WrongType{"flagastext", std::string("1"), true},
                                           WrongType{"flagasbytes", Bytes{1}, true},
                                           WrongType{"textasnumber", std::uint32_t{1}, false},
                                           WrongType{"textasbytes", Bytes{'a'}, false}),
                         [](const auto& param) { return std::string(param.param.what); });

// Flags are written as the numbers 1 and 0, a planted 7 still reads as true, and text settings are
// stored as strings.
TEST_F(SettingsStoreTest, FlagsAreNumbersAndAnyNonZeroIsTrue) {
    store.writeflag(setting::aclcheck, true);
    EXPECT_EQ(stored(setting::aclcheck), RegistryValue(std::uint32_t{1}));
    store.writeflag(setting::aclcheck, false);
    EXPECT_EQ(stored(setting::aclcheck), RegistryValue(std::uint32_t{0}));
    put(setting::aclcheck, std::uint32_t{7});
    EXPECT_TRUE(store.readflag(setting::aclcheck));
    store.writetext(setting::acltime, "240");
    EXPECT_EQ(stored(setting::acltime), RegistryValue(std::string("240")));
}

// readoptions reads each value on its own: the text aclcheck falls back to false and the numeric
// shortcutname to empty, while every correctly typed value around them still loads.
TEST_F(SettingsStoreTest, AFlagStoredAsTextSkipsOnlyItsOwnRead) {
    put(setting::selectdnsindex, std::string("3"));
    put(setting::selectdnsvalue, std::string("8.8.8.8,8.8.4.4"));
    put(setting::acltime, std::string("240"));
    put(setting::aclcheck, std::string("1"));      // wrong type
    put(setting::shortcutname, std::uint32_t{5});  // wrong type
    put(setting::shortcutkeycheck, std::uint32_t{1});
    put(setting::redialtime, std::string("45"));
    put(setting::redialcheck, std::uint32_t{1});
    put(setting::stoplocalcheck, std::uint32_t{1});
    StoredOptions s = store.readoptions();
    EXPECT_EQ(s.selectdnsindex, "3");
    EXPECT_EQ(s.selectdnsvalue, "8.8.8.8,8.8.4.4");
    EXPECT_EQ(s.options.acltime, "240");
    EXPECT_FALSE(s.options.aclcheck);
    EXPECT_EQ(s.options.shortcutname, "");
    EXPECT_TRUE(s.options.shortcutkeycheck);
    EXPECT_FALSE(s.options.acldelcheck);
    EXPECT_EQ(s.options.redialtime, "45");
    EXPECT_TRUE(s.options.redialcheck);
    EXPECT_TRUE(s.options.stoplocalcheck);
}

// With the index "1" the stored DNS value is not read and comes back empty, though it is present
// in the key.
TEST_F(SettingsStoreTest, DnsIndexOneLeavesTheGroupUnread) {
    put(setting::selectdnsindex, std::string("1"));
    put(setting::selectdnsvalue, std::string("8.8.8.8"));
    StoredOptions s = store.readoptions();
    EXPECT_EQ(s.selectdnsindex, "1");
    EXPECT_EQ(s.selectdnsvalue, "");
}

// The blanks around the user name and password survive, so nothing is trimmed, and the password is
// kept as bytes. The second save, with remembering off, still writes the flag and the language but
// leaves the earlier name and password in place.
TEST_F(SettingsStoreTest, SaveLoginWritesTheGroupAndKeepsOldCredentialsWhenNotRemembered) {
    ASSERT_TRUE(store.savelogin({true, false, "2", " user ", " pw "}));
    EXPECT_EQ(stored(setting::savepassword), RegistryValue(std::uint32_t{1}));
    EXPECT_EQ(stored(setting::saveautodial), RegistryValue(std::uint32_t{0}));
    EXPECT_EQ(stored(setting::savelang), RegistryValue(std::string("2")));
    EXPECT_EQ(store.readtext(setting::username), " user ");
    EXPECT_EQ(store.readpassword(), " pw ");
    ASSERT_TRUE(std::holds_alternative<Bytes>(*stored(setting::password)));

    ASSERT_TRUE(store.savelogin({false, false, "1", "other", "other"}));
    EXPECT_FALSE(store.readflag(setting::savepassword));
    EXPECT_EQ(store.readtext(setting::savelang), "1");
    EXPECT_EQ(store.readtext(setting::username), " user ");
    EXPECT_EQ(store.readpassword(), " pw ");
}

// A password stored as plain text is returned as is; after one save it is stored as bytes that do
// not contain the clear text anywhere, which the search confirms by returning end, and it still
// reads back unchanged.
TEST_F(SettingsStoreTest, LegacyClearPasswordIsReadThenStoredProtected) {
    put(setting::savepassword, std::uint32_t{1});
    put(setting::password, std::string("old secret"));
    EXPECT_EQ(store.readpassword(), "old secret");
    ASSERT_TRUE(store.savelogin({true, false, "0", "u", "old secret"}));
    auto v = stored(setting::password);
    ASSERT_TRUE(v && std::holds_alternative<Bytes>(*v));
    const Bytes& sealed = std::get<Bytes>(*v);
    std::string clear = "old secret";
    EXPECT_EQ(std::search(sealed.begin(), sealed.end(), clear.begin(), clear.end()), sealed.end());
    EXPECT_EQ(store.readpassword(), "old secret");
}

// With protect.fail set, protection fails: savelogin returns false after the user name has already
// been written, the legacy clear value is left as it was, and a direct writepassword raises.
TEST_F(SettingsStoreTest, PasswordThatCannotBeProtectedIsNeverStoredInClear) {
    put(setting::password, std::string("legacy"));
    protect.fail = true;
    EXPECT_FALSE(store.savelogin({true, false, "0", "u", "new"}));
    // The group ran up to the password and stopped there.
    EXPECT_EQ(store.readtext(setting::username), "u");
    EXPECT_EQ(stored(setting::password), RegistryValue(std::string("legacy")));
    EXPECT_THROW(store.writepassword("new"), SettingsError);
}

// A password sealed for one user reads as empty, not as an error, through a store whose protector
// has another user; a number stored under the password name raises instead.
TEST_F(SettingsStoreTest, PasswordOfAnotherUserOrANumberValue) {
    store.writepassword("mine");
    platform::SimProtect someoneelse;
    someoneelse.user = "other";
    SettingsStore theirs(registry, someoneelse);
    EXPECT_EQ(theirs.readpassword(), "");
    put(setting::password, std::uint32_t{3});
    EXPECT_THROW(store.readpassword(), SettingsError);
}

// The planted text aclcheck makes the first group fail after acltime is written; saveoptions
// returns false, but every later group is still written in full.
TEST_F(SettingsStoreTest, SaveOptionsTrapsEachGroupOnItsOwn) {
    put(setting::aclcheck, std::string("1"));  // makes group 1 fail after acltime
    ConnectionOptions o{"300", true, "F8", true, true, "60", true, true};
    EXPECT_FALSE(store.saveoptions(o));
    EXPECT_EQ(store.readtext(setting::acltime), "300");
    EXPECT_EQ(stored(setting::aclcheck), RegistryValue(std::string("1")));
    EXPECT_EQ(store.readtext(setting::shortcutname), "F8");
    EXPECT_TRUE(store.readflag(setting::shortcutkeycheck));
    EXPECT_TRUE(store.readflag(setting::acldelcheck));
    EXPECT_EQ(store.readtext(setting::redialtime), "60");
    EXPECT_TRUE(store.readflag(setting::redialcheck));
    EXPECT_TRUE(store.readflag(setting::stoplocalcheck));
}

// Adding a hive to registry.denied refuses every access to it; machine reads and writes then
// raise, while values in the user hive still read and write normally.
TEST_F(SettingsStoreTest, MachineKeyWithAndWithoutTheRight) {
    store.writemachinetext(setting::areaindex, "4");
    store.writemachinetext(setting::lineindex, "12");
    EXPECT_EQ(store.readmachinetext(setting::areaindex), "4");
    EXPECT_EQ(store.readmachinetext(setting::lineindex), "12");
    registry.denied.insert(Hive::localmachine);
    EXPECT_THROW(store.readmachinetext(setting::areaindex), SettingsError);
    EXPECT_THROW(store.writemachinetext(setting::areaindex, "5"), SettingsError);
    // The user's own values are not affected.
    store.writetext(setting::savelang, "1");
    EXPECT_EQ(store.readtext(setting::savelang), "1");
}

// Opening a missing key without create does not raise: reads give empty text or false and exists
// gives false, while a write raises. The key must still be absent afterwards, so the failed write
// created nothing. With the user hive denied, an open with create raises.
TEST_F(SettingsStoreTest, OpeningAMissingKeyWithoutCreating) {
    strings4 reg(registry);
    reg.regopen(Hive::currentuser, "\\Software\\Absent", false);
    reg.regselect("x");
    EXPECT_EQ(reg.regreadtext(), "");
    EXPECT_FALSE(reg.regreadflag());
    EXPECT_FALSE(reg.regexists("x"));
    EXPECT_THROW(reg.regwritetext("v"), SettingsError);
    EXPECT_EQ(registry.openkey(Hive::currentuser, "Software\\Absent", false),
              RegistryStatus::notfound);
    registry.denied.insert(Hive::currentuser);
    EXPECT_THROW(reg.regopen(Hive::currentuser, "Software\\Tavirok", true), SettingsError);
}

// The real hives and key file: what the user chose is there after a restart.
TEST(SettingsStoreOnDisk, SurvivesARestart) {
    // mkdtemp replaces the trailing XXXXXX in the buffer itself and returns null on failure, so
    // pattern then holds the new directory's name.
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    std::filesystem::path dir = pattern;
    // Used as a scope guard: the deleter removes the whole directory when the test leaves, also
    // after a failed ASSERT returns early, and the error_code overload keeps the cleanup from
    // throwing.
    auto cleanup = std::unique_ptr<void, void (*)(void*)>(&dir, [](void* p) {
        std::error_code ec;
        std::filesystem::remove_all(*static_cast<std::filesystem::path*>(p), ec);
    });
    std::string userhive = dir / "config/settings.db";
    std::string machinehive = dir / "machine/machine.db";
    std::string keyfile = dir / "config/protect.key";
    platform::ProtectIdentity me{1000, "this-machine"};
    {
        // This scope destroys the store, protector and registry before the second session opens
        // the same files, so values count as kept only if they reached disk. The test creates
        // neither the config nor the machine subdirectory.
        auto registry = platform::makesqliteregistry(userhive, machinehive);
        auto protect = platform::makesodiumprotect(keyfile, me);
        SettingsStore store(*registry, *protect);
        ASSERT_TRUE(store.savelogin({true, false, "1", "alice", "s3cret"}));
        ASSERT_TRUE(store.saveoptions({"300", true, "F9", false, true, "45", true, false}));
        store.writemachinetext(setting::areaindex, "2");
    }
    // The second session reopens the same hives and key file with the same identity, so the
    // password must be unsealed with the key loaded from the file.
    auto registry = platform::makesqliteregistry(userhive, machinehive);
    auto protect = platform::makesodiumprotect(keyfile, me);
    SettingsStore store(*registry, *protect);
    EXPECT_TRUE(store.readflag(setting::savepassword));
    EXPECT_EQ(store.readtext(setting::savelang), "1");
    EXPECT_EQ(store.readtext(setting::username), "alice");
    EXPECT_EQ(store.readpassword(), "s3cret");
    StoredOptions s = store.readoptions();
    EXPECT_EQ(s.options.acltime, "300");
    EXPECT_TRUE(s.options.aclcheck);
    EXPECT_EQ(s.options.shortcutname, "F9");
    EXPECT_TRUE(s.options.acldelcheck);
    EXPECT_EQ(s.options.redialtime, "45");
    EXPECT_EQ(store.readmachinetext(setting::areaindex), "2");

    // The same hive read by another user's key: the password reads as empty text.
    auto theirs = platform::makesodiumprotect((dir / "other.key").string(), {1001, "this-machine"});
    // Another identity's key file over the same hive: plain text values such as the user name
    // still read, but the password gives empty text.
    SettingsStore other(*registry, *theirs);
    EXPECT_EQ(other.readpassword(), "");
    EXPECT_EQ(other.readtext(setting::username), "alice");
}

}  // namespace
}  // namespace vantrel
