/*
 * Checks the OpenCC-backed Simplified-to-Traditional map: its output keeps the input's code-point
 * count, Traditional input passes through unchanged, and a missing table directory throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/textmap/textmap.h"
#include "protocol/utf8.h"

namespace vantrel::platform {
namespace {

TEST(OpenCCTextMap, KeepsTheCharacterCount) {
    auto map = makeopencctextmap();
    for (const char* text : {"发生错误，请关闭程序再重新运行", "网络质量差", "后台", "干净", "ABC 123"}) {
        std::string out = map->totraditional(text);
        // Counts compare UTF-32 code points, since UTF-8 byte lengths can differ between the two
        // scripts.
        EXPECT_EQ(protocol::toutf32(out).size(), protocol::toutf32(text).size()) << text;
    }
    EXPECT_EQ(map->totraditional("發生錯誤"), "發生錯誤");  // already Traditional
}

TEST(OpenCCTextMap, MissingTablesAreReported) {
    EXPECT_THROW(makeopencctextmap("/nonexistent-opencc"), std::runtime_error);
}

}  // namespace
}  // namespace vantrel::platform
