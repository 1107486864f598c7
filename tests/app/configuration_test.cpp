/*
 * Checks parseconfiguration and loadconfiguration: the built-in defaults, reading each section,
 * reporting rejected values as problems, and the order in which the file is searched. Environment
 * variables come only from fakeenv.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/configuration.h"

namespace vantrel {
namespace {

// The map is copied into the lambda, so the lookup stays valid after the caller's map is gone. A
// missing variable gives nullopt, as if it were unset.
EnvironmentLookup fakeenv(std::map<std::string, std::string> vars) {
    return [vars](const std::string& k) -> std::optional<std::string> {
        auto it = vars.find(k);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(Configuration, DefaultsWithoutAFile) {
    Configuration c = parseconfiguration("", fakeenv({{"HOME", "/home/u"}}));
    EXPECT_EQ(c.endpoints.nodecheckhost, "127.0.0.1:8006");
    EXPECT_EQ(c.endpoints.backupservicehost, "127.0.0.1:8005");
    EXPECT_EQ(c.endpoints.accounthost, "127.0.0.1:8000");
    EXPECT_EQ(c.platform.mode, platform::PlatformSettings::Mode::simulated);
    // With only HOME set, the settings database goes under HOME/.config/vantrel.
    EXPECT_EQ(c.platform.userhive, "/home/u/.config/vantrel/settings.db");
    EXPECT_EQ(c.contract.salt1, protocol::ProtocolContract{}.salt1);
    EXPECT_TRUE(c.problems.empty());
}

TEST(Configuration, ReadsEverySection) {
    const char* text =
        "; comment\n"
        "[endpoints]\nnodecheckhost = 127.0.0.2:9006\nNOTICEHOST=localhost:9007\n"
        "[protocol]\nsalt1=abcd\nchecksalt=xyz\naddress_exchanges=2,4,6\n"
        "password_exchanges=3\npassword_drop_after=0\npassword_drop=5\n"
        "[platform]\nmode=system\npersist_settings=yes\n"
        "[paths]\nuserhive=/tmp/u.db\nresolvconf=/tmp/resolv.conf\n"
        "[replies]\ncodepage=GBK\n";
    // NOTICEHOST shows that key names match in any letter case, and blanks around "=" are dropped.
    // keyfile is not in the text and is derived from XDG_CONFIG_HOME as /x/vantrel/protect.key.
    Configuration c = parseconfiguration(text, fakeenv({{"XDG_CONFIG_HOME", "/x"}}));
    EXPECT_EQ(c.endpoints.nodecheckhost, "127.0.0.2:9006");
    EXPECT_EQ(c.endpoints.noticehost, "localhost:9007");
    EXPECT_EQ(c.contract.salt1, "abcd");
    EXPECT_EQ(c.contract.checksalt, "xyz");
    EXPECT_EQ(c.contract.addressexchanges, (std::vector<int>{2, 4, 6}));
    EXPECT_EQ(c.contract.passwordexchanges, (std::vector<int>{3}));
    EXPECT_EQ(c.contract.passworddropafter, 0);
    EXPECT_EQ(c.contract.passworddrop, 5);
    EXPECT_EQ(c.platform.mode, platform::PlatformSettings::Mode::system);
    EXPECT_TRUE(c.platform.persistsettings);
    EXPECT_EQ(c.platform.userhive, "/tmp/u.db");
    EXPECT_EQ(c.platform.keyfile, "/x/vantrel/protect.key");
    EXPECT_EQ(c.platform.resolvconf, "/tmp/resolv.conf");
    EXPECT_EQ(c.platform.codepage, "GBK");
    EXPECT_TRUE(c.problems.empty());
}

TEST(Configuration, RejectedValuesKeepTheirDefaultsAndAreReported) {
    const char* text =
        "[endpoints]\nnodecheckhost=no-port\naccounthost=h:99999\nbannerhost=a b:80\n"
        "[protocol]\nsalt2=toolong\naddress_exchanges=1,2\npassword_drop=x\n"
        "[platform]\nmode=real\n";
    // Each of the seven value lines is rejected, one problem apiece, and each field keeps its
    // default. The bannerhost default is the same as the nodecheckhost one.
    Configuration c = parseconfiguration(text, fakeenv({}));
    EXPECT_EQ(c.endpoints.nodecheckhost, "127.0.0.1:8006");
    EXPECT_EQ(c.endpoints.accounthost, "127.0.0.1:8000");
    EXPECT_EQ(c.endpoints.bannerhost, "127.0.0.1:8006");
    EXPECT_EQ(c.contract.salt2, protocol::ProtocolContract{}.salt2);
    EXPECT_EQ(c.contract.addressexchanges, protocol::ProtocolContract{}.addressexchanges);
    EXPECT_EQ(c.platform.mode, platform::PlatformSettings::Mode::simulated);
    EXPECT_EQ(c.problems.size(), 7u);
}

TEST(Configuration, FindsTheFileInOrder) {
    namespace fs = std::filesystem;
    // The process id keeps the directory apart from other runs. Each ofstream is a temporary, so
    // its file is flushed and closed at the end of that statement, before loadconfiguration reads
    // it.
    fs::path dir = fs::temp_directory_path() / ("vantrel-conf-" + std::to_string(::getpid()));
    fs::create_directories(dir / "vantrel");
    std::ofstream(dir / "vantrel" / "vantrel.conf") << "[endpoints]\naccounthost=127.0.0.9:1\n";
    std::ofstream(dir / "explicit.conf") << "[endpoints]\naccounthost=127.0.0.8:2\n";

    // With only XDG_CONFIG_HOME set, the file is found at XDG_CONFIG_HOME/vantrel/vantrel.conf and
    // its path is recorded in sourcepath.
    Configuration xdg = loadconfiguration(fakeenv({{"XDG_CONFIG_HOME", dir.string()}}));
    EXPECT_EQ(xdg.endpoints.accounthost, "127.0.0.9:1");
    EXPECT_EQ(xdg.sourcepath, (dir / "vantrel" / "vantrel.conf").string());

    // VANTREL_CONFIG takes precedence over the XDG file.
    Configuration env = loadconfiguration(fakeenv(
        {{"XDG_CONFIG_HOME", dir.string()}, {"VANTREL_CONFIG", (dir / "explicit.conf").string()}}));
    EXPECT_EQ(env.endpoints.accounthost, "127.0.0.8:2");

    Configuration missing = loadconfiguration(
        fakeenv({{"XDG_CONFIG_HOME", dir.string()}, {"VANTREL_CONFIG", (dir / "nope").string()}}));
    EXPECT_EQ(missing.endpoints.accounthost, "127.0.0.1:8000");
    EXPECT_EQ(missing.problems.size(), 1u);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vantrel
