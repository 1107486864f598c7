/*
 * Builds a throwaway profile with cookie files, a preferences file, one cache entry and a file
 * outside the profile. It then checks that ending the session and deleting by the cookie pattern
 * remove only the cookie file and its journal. Cache listing and deletion act only inside the
 * cache and refuse paths that leave it, directly or through `..`. A pattern matching nothing still
 * reports success.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/browserdata/browserdata.h"

namespace vantrel::platform {
namespace {

namespace fs = std::filesystem;

TEST(ProfileBrowserData, PurgesOnlyItsOwnProfile) {
    fs::path dir = fs::temp_directory_path() / ("vantrel-web-" + std::to_string(getpid()));
    fs::create_directories(dir / "storage");
    fs::create_directories(dir / "cache" / "Cache_Data");
    std::ofstream(dir / "storage" / "Cookies") << "x";
    std::ofstream(dir / "storage" / "Cookies-journal") << "x";
    std::ofstream(dir / "storage" / "Preferences") << "x";
    std::ofstream(dir / "cache" / "Cache_Data" / "f_000001") << "x";
    std::ofstream(dir / "outside") << "x";

    auto b = makeprofilebrowserdata(dir.string());
    EXPECT_TRUE(b->endsession());
    EXPECT_TRUE(b->deletefiles(b->cookiefilepattern()));
    EXPECT_FALSE(fs::exists(dir / "storage" / "Cookies"));
    EXPECT_FALSE(fs::exists(dir / "storage" / "Cookies-journal"));
    EXPECT_TRUE(fs::exists(dir / "storage" / "Preferences"));

    auto entries = b->cacheentries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(b->deletecacheentry(entries[0]));
    EXPECT_TRUE(b->cacheentries().empty());
    EXPECT_FALSE(b->deletecacheentry((dir / "outside").string()));
    EXPECT_FALSE(b->deletecacheentry((dir / "cache" / ".." / "outside").string()));
    EXPECT_TRUE(fs::exists(dir / "outside"));
    EXPECT_TRUE(b->deletefiles((dir / "nothing*").string()));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vantrel::platform
