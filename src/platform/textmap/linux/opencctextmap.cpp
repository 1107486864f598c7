/*
 * Loads two OpenCC Marisa dictionaries from a data directory and maps text one code point at a
 * time, first through the Simplified-to-Traditional character table and then through the Taiwan
 * variants table. The factory picks the directory, and the constructor opens both tables, throwing
 * if either cannot be read. totraditional converts UTF-8 to code points, maps each non-ASCII one
 * and converts the result back.
 */
#include <opencc/Dict.hpp>
#include <opencc/DictEntry.hpp>
#include <opencc/MarisaDict.hpp>

#include <cstdio>
#include <stdexcept>

#include "platform/textmap/textmap.h"
#include "protocol/utf8.h"

namespace vantrel::platform {
namespace {

constexpr const char* defaultdatadir = "/usr/share/opencc";

// Opens dir/file in binary mode and closes the handle whether the loader succeeds or throws. A
// loader failure is reported as a runtime_error naming the path, not with the loader's own
// message.
opencc::MarisaDictPtr opendict(const std::string& dir, const char* file) {
    std::string path = dir + "/" + file;
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) throw std::runtime_error("cannot open the character table " + path);
    try {
        auto dict = opencc::MarisaDict::NewFromFile(fp);
        std::fclose(fp);
        return dict;
    } catch (...) {
        std::fclose(fp);
        throw std::runtime_error("cannot read the character table " + path);
    }
}

// One character through one table; a character maps only to a single character so the
// length of the text never changes.
std::u32string mapcharacter(const opencc::Dict& dict, char32_t c) {
    // The dictionary is keyed by UTF-8, so the single code point is encoded before the lookup.
    std::string key = protocol::toutf8(std::u32string_view(&c, 1));
    auto entry = dict.Match(key.data(), key.size());
    if (entry.IsNull()) return std::u32string(1, c);
    std::u32string mapped = protocol::toutf32(entry.Get()->GetDefault());
    // A match whose default value is not exactly one code point is ignored, which keeps the
    // one-character-in, one-character-out rule.
    return mapped.size() == 1 ? mapped : std::u32string(1, c);
}

class OpenCCTextMap final : public TextMap {
public:
    // Members are initialized in declaration order, so STCharacters is opened first, and a failure
    // there throws before TWVariants is tried.
    explicit OpenCCTextMap(const std::string& dir)
        : characters_(opendict(dir, "STCharacters.ocd2")),
          variants_(opendict(dir, "TWVariants.ocd2")) {}

    std::string totraditional(std::string_view text) const override {
        std::u32string out;
        for (char32_t c : protocol::toutf32(text)) {
            // ASCII passes through without any dictionary lookup.
            if (c < 0x80) {
                out.push_back(c);
                continue;
            }
            // mapcharacter always returns one code point, so [0] is the STCharacters result, which
            // is then fed to the variants table.
            out += mapcharacter(*variants_, mapcharacter(*characters_, c)[0]);
        }
        return protocol::toutf8(out);
    }

private:
    opencc::MarisaDictPtr characters_;
    opencc::MarisaDictPtr variants_;
};

}  // namespace

std::unique_ptr<TextMap> makeopencctextmap(const std::string& datadir) {
    // An empty datadir selects defaultdatadir.
    return std::make_unique<OpenCCTextMap>(datadir.empty() ? defaultdatadir : datadir);
}

}  // namespace vantrel::platform
