// Per-user data protection with real key files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/protect/protect.h"
#include "tempfolder.h"

namespace vantrel::platform {
namespace {

using testing::TempFolder;
using Bytes = std::vector<std::uint8_t>;

// Turns a string into its raw bytes, so plain text and sealed data compare as byte vectors.
Bytes bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// The identity used by most tests. Its user id and machine name both affect opening, as
// AnotherUserMachineOrKeyCannotOpen shows.
const ProtectIdentity me{1000, "machine-a"};

class ProtectTest : public ::testing::Test {
  protected:
    TempFolder dir;
    // Each test has its own temporary folder, so the key file and its parent folders start out
    // absent.
    std::string keyfile = dir / "config/vantrel/protect.key";
};

TEST_F(ProtectTest, RoundTripAcrossRestartsWithAPrivateKey) {
    Bytes plain = bytes("pass word 密码");
    Bytes sealed;
    {
        auto p = makesodiumprotect(keyfile, me);
        auto s = p->protect(plain);
        ASSERT_TRUE(s);
        sealed = *s;
        auto again = p->protect(plain);
        ASSERT_TRUE(again);
        EXPECT_NE(*again, sealed);  // a fresh nonce each time
    }
    // The plain bytes must not appear anywhere in the sealed output.
    EXPECT_EQ(std::search(sealed.begin(), sealed.end(), plain.begin(), plain.end()), sealed.end());
    struct stat st {};
    ASSERT_EQ(::stat(keyfile.c_str(), &st), 0);
    // The first protect creates the key file with owner read/write only, holding 32 bytes.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    // A new instance reading the same key file stands in for a restart.
    auto later = makesodiumprotect(keyfile, me);
    auto opened = later->unprotect(sealed);
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, plain);
    // Empty input seals and opens back to an empty vector, which differs from a failed open.
    auto empty = later->protect({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(later->unprotect(*empty), Bytes{});
}

TEST_F(ProtectTest, AnotherUserMachineOrKeyCannotOpen) {
    auto sealed = makesodiumprotect(keyfile, me)->protect(bytes("secret"));
    ASSERT_TRUE(sealed);

    // Another user, even one holding a copy of this user's key file.
    EXPECT_FALSE(makesodiumprotect(keyfile, {1001, "machine-a"})->unprotect(*sealed));
    // The same user on another machine.
    EXPECT_FALSE(makesodiumprotect(keyfile, {1000, "machine-b"})->unprotect(*sealed));
    // Another user's own key.
    std::string otherkey = dir / "other/protect.key";
    auto other = makesodiumprotect(otherkey, {1001, "machine-a"});
    ASSERT_TRUE(other->protect(bytes("theirs")));
    EXPECT_FALSE(other->unprotect(*sealed));
}

TEST_F(ProtectTest, AlteredOrShortDataFail) {
    auto p = makesodiumprotect(keyfile, me);
    auto sealed = p->protect(bytes("secret"));
    ASSERT_TRUE(sealed);
    // Flipping the lowest bit of any single byte must make opening fail.
    for (size_t i = 0; i < sealed->size(); ++i) {
        Bytes altered = *sealed;
        altered[i] ^= 0x01;
        EXPECT_FALSE(p->unprotect(altered)) << "byte " << i;
    }
    // Data one byte short, empty data, and bytes that were never sealed must all fail.
    EXPECT_FALSE(p->unprotect(Bytes(sealed->begin(), sealed->end() - 1)));
    EXPECT_FALSE(p->unprotect(Bytes{}));
    EXPECT_FALSE(p->unprotect(bytes("secret")));
}

TEST_F(ProtectTest, UnprotectNeverMakesAKey) {
    auto p = makesodiumprotect(keyfile, me);
    // Opening 60 zero bytes fails and writes no key file.
    EXPECT_FALSE(p->unprotect(Bytes(60, 0)));
    EXPECT_FALSE(std::filesystem::exists(keyfile));
}

TEST_F(ProtectTest, AnUnusableKeyFileIsSetAsideByTheNextProtect) {
    std::filesystem::create_directories(std::filesystem::path(keyfile).parent_path());
    // A 5-byte file cannot be a 32-byte key.
    TempFolder::write(keyfile, "short");
    auto p = makesodiumprotect(keyfile, me);
    EXPECT_FALSE(p->unprotect(Bytes(60, 0)));
    auto sealed = p->protect(bytes("x"));
    ASSERT_TRUE(sealed);
    // protect renames the bad file to keyfile + ".unusable" and makes a new key, which then opens
    // what it sealed.
    EXPECT_EQ(TempFolder::read(keyfile + ".unusable"), "short");
    EXPECT_EQ(p->unprotect(*sealed), bytes("x"));
}

TEST(SimProtect, ReversibleForTheSameUserOnly) {
    SimProtect a;
    auto sealed = a.protect(bytes("pw"));
    ASSERT_TRUE(sealed);
    EXPECT_EQ(a.unprotect(*sealed), bytes("pw"));
    SimProtect b;
    b.user = "someone";
    // A different user string cannot open a's data.
    EXPECT_FALSE(b.unprotect(*sealed));
    // With fail set, protect returns nothing.
    a.fail = true;
    EXPECT_FALSE(a.protect(bytes("pw")));
}

}  // namespace
}  // namespace vantrel::platform
