/*
 * Simulated browser-data layer. Each call is appended to `calls` as a text, and its effects land
 * on the in-memory `cookiefiles`, `cache` and `sessionended`, where a test can check them.
 */
#include <fnmatch.h>

#include "platform/browserdata/browserdata.h"

namespace vantrel::platform {

bool SimBrowserData::endsession() {
    calls.push_back("endsession");
    // The call is recorded even when it fails, and a failure leaves sessionended unchanged.
    if (failsession) return false;
    sessionended = true;
    return true;
}

bool SimBrowserData::deletefiles(std::string_view pattern) {
    calls.push_back("deletefiles " + std::string(pattern));
    std::string p(pattern);
    for (auto it = cookiefiles.begin(); it != cookiefiles.end();) {
        // Glob matching with no flags: "*" also crosses "/" and matches a leading ".". Every
        // matching cookie file is removed, and the call succeeds even when none matches.
        if (fnmatch(p.c_str(), it->c_str(), 0) == 0) {
            it = cookiefiles.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

bool SimBrowserData::deletecacheentry(std::string_view entry) {
    calls.push_back("deletecache " + std::string(entry));
    // True only when the entry was present in `cache`.
    return cache.erase(std::string(entry)) > 0;
}

}  // namespace vantrel::platform
