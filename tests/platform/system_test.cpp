#include <gtest/gtest.h>

#include "platform/system/system.h"

namespace vantrel::platform {
namespace {

TEST(LinuxSystem, AnswersFromThisMachine) {
    auto sys = makelinuxsystem();
    EXPECT_EQ(sys->resolveipv4("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(sys->resolveipv4("localhost"), "127.0.0.1");
    // Empty names and the reserved .invalid domain give no address rather than an error.
    EXPECT_EQ(sys->resolveipv4(""), std::nullopt);
    EXPECT_EQ(sys->resolveipv4("no-such-host.invalid"), std::nullopt);
    std::string name = sys->computername();
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 15u);
    auto sid = sys->usersid();
    ASSERT_TRUE(sid.has_value());
    EXPECT_EQ(sid->subauthorities.size(), 2u);
    EXPECT_TRUE(sys->productname().has_value());
}

}  // namespace
}  // namespace vantrel::platform
