// The program's own embedded browser's session, cookies and cache, which the user may ask
// to have purged before every connect.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

class BrowserData {
public:
    virtual ~BrowserData() = default;

    // Ends the browser session so session cookies are dropped. False on failure.
    virtual bool endsession() = 0;

    // The path pattern (wildcards allowed) of the files that hold the persistent cookies;
    // empty when the cookie store cannot be found.
    virtual std::string cookiefilepattern() = 0;

    // Deletes every file matching `pattern` without asking and without a recycle bin.
    // True when every match was deleted (also when nothing matched).
    virtual bool deletefiles(std::string_view pattern) = 0;

    // Identifiers of every cache entry, in enumeration order; empty for an empty cache.
    virtual std::vector<std::string> cacheentries() = 0;

    // Deletes one cache entry. False on failure.
    virtual bool deletecacheentry(std::string_view entry) = 0;
};

// Linux: the embedded browser's profile folder `profiledir`, holding "storage/Cookies*"
// (its cookie store) and "cache/" (its disk cache, one file an entry).
std::unique_ptr<BrowserData> makeprofilebrowserdata(const std::string& profiledir);

// In memory, for tests and the demo.
class SimBrowserData final : public BrowserData {
public:
    bool endsession() override;
    std::string cookiefilepattern() override { return cookiepattern; }
    bool deletefiles(std::string_view pattern) override;
    std::vector<std::string> cacheentries() override { return {cache.begin(), cache.end()}; }
    bool deletecacheentry(std::string_view entry) override;

    bool sessionended = false;
    bool failsession = false;
    std::string cookiepattern = "/sim/cookies/*.txt";
    std::set<std::string> cookiefiles;  // full paths of the cookie files on "disk"
    std::set<std::string> cache;
    std::vector<std::string> calls;  // "endsession", "deletefiles <pattern>", "deletecache <e>"
};

}  // namespace vantrel::platform
