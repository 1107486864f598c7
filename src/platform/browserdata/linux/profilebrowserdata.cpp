/*
 * Implements BrowserData over the embedded browser's profile folder on disk. Cookie files are
 * found by a glob pattern under "storage". Cache entries are the regular files anywhere under
 * "cache", and a cache delete is refused unless it lands inside that folder. Filesystem calls take
 * error codes, so failures come back as false or as a partial or empty result. With an empty
 * folder path, the cookie pattern and cache list are empty and every cache delete fails.
 */
#include <glob.h>

#include <filesystem>
#include <system_error>

#include "platform/browserdata/browserdata.h"

namespace vantrel::platform {
namespace {

namespace fs = std::filesystem;

class ProfileBrowserData final : public BrowserData {
public:
    explicit ProfileBrowserData(std::string dir) : dir_(std::move(dir)) {}

    // The embedded browser keeps session cookies in memory only; the window layer clears
    // the live ones. Nothing on disk belongs to the session.
    bool endsession() override { return true; }

    std::string cookiefilepattern() override {
        if (dir_.empty()) return {};
        return (fs::path(dir_) / "storage" / "Cookies*").string();
    }

    // GLOB_NOMATCH counts as success because there is nothing to delete. Any other glob error
    // returns false. The glob result is freed on each of the three paths out.
    bool deletefiles(std::string_view pattern) override {
        glob_t g{};
        std::string p(pattern);
        int rc = glob(p.c_str(), GLOB_NOSORT, nullptr, &g);
        if (rc == GLOB_NOMATCH) {
            globfree(&g);
            return true;
        }
        if (rc != 0) {
            globfree(&g);
            return false;
        }
        bool ok = true;
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            std::error_code ec;
            // Directories that match the pattern are skipped and are not counted as failures.
            if (fs::is_directory(g.gl_pathv[i], ec)) continue;
            // A file that is already gone when remove runs makes remove return false, which marks
            // the whole call as failed.
            if (!fs::remove(g.gl_pathv[i], ec) || ec) ok = false;
        }
        globfree(&g);
        return ok;
    }

    std::vector<std::string> cacheentries() override {
        std::vector<std::string> out;
        std::error_code ec;
        fs::path cache = fs::path(dir_) / "cache";
        if (dir_.empty() || !fs::is_directory(cache, ec)) return out;
        // Iteration stops at the first error, whether from opening or from advancing, and returns
        // the entries collected so far.
        for (auto it = fs::recursive_directory_iterator(cache, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec)) out.push_back(it->path().string());
        }
        return out;
    }

    bool deletecacheentry(std::string_view entry) override {
        std::error_code ec;
        fs::path p(entry);
        // Only files inside our own cache folder are ever deleted.
        fs::path cache = fs::weakly_canonical(fs::path(dir_) / "cache", ec);
        fs::path target = fs::weakly_canonical(p, ec);
        if (ec || dir_.empty()) return false;
        auto rel = target.lexically_relative(cache);
        // Both paths are canonicalised first, so ".." and symlinks cannot escape. With dir_ "/p",
        // the entry "/p/cache/../storage/Cookies" becomes "/p/storage/Cookies". Its relative path
        // is "../storage/Cookies", so it is refused.
        if (rel.empty() || *rel.begin() == "..") return false;
        return fs::remove(target, ec) && !ec;
    }

private:
    std::string dir_;
};

}  // namespace

std::unique_ptr<BrowserData> makeprofilebrowserdata(const std::string& profiledir) {
    return std::make_unique<ProfileBrowserData>(profiledir);
}

}  // namespace vantrel::platform
