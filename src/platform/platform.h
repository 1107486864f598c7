// The bundle of platform layers the program runs on, built once at start from the
// configuration and passed down by reference. No layer is a singleton.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vantrel::platform {

class BrowserData;
class DnsConfig;
class Hotkey;
class Http;
class Icmp;
class IpHelper;
class Protect;
class Ras;
class Registry;
class Services;
class System;
class TextMap;

struct PlatformSettings {
    enum class Mode { system, simulated };
    Mode mode = Mode::simulated;
    // In simulated mode, keep settings and the protected password in the real hive and key
    // files (they are the program's own files) instead of in memory.
    bool persistsettings = false;

    std::string userhive;        // per-user settings file (mode 0600)
    std::string machinehive;     // machine settings file
    std::string keyfile;         // per-user data-protection key (mode 0600)
    std::string phonebookdir;    // dial-up entries and their secrets (mode 0600)
    std::string webprofiledir;   // the embedded browser's profile
    std::string resolvconf;      // the DNS configuration file managed by DNS control
    std::string opencc;          // OpenCC data folder; empty for the installed one
    std::string codepage;        // reply code page; empty for the locale's
};

// Every layer, owned. A layer whose implementation has not been built for this mode is
// null; callers that need it check.
struct Platform {
    std::unique_ptr<TextMap> textmap;
    std::unique_ptr<System> system;
    std::unique_ptr<BrowserData> browserdata;
    std::unique_ptr<Http> http;
    std::unique_ptr<Registry> registry;
    std::unique_ptr<Protect> protect;
    std::unique_ptr<IpHelper> iphelper;
    std::unique_ptr<DnsConfig> dnsconfig;
    std::unique_ptr<Icmp> icmp;
    std::unique_ptr<Services> services;
    std::unique_ptr<Hotkey> hotkey;
    std::unique_ptr<Ras> ras;

    Platform();
    Platform(Platform&&) noexcept;
    Platform& operator=(Platform&&) noexcept;
    ~Platform();
};

// The caller's dispatcher: runs a task later on the user-interface thread, in order, and may
// be called from any thread. Layers that report in the background are built with one.
using Post = std::function<void(std::function<void()>)>;

// Builds the bundle for `settings.mode`: real Linux layers for `system`, simulated ones
// for `simulated`. The text map is always the real one. Real layers that report in the
// background need `post`; without one they are left null.
Platform makeplatform(const PlatformSettings& settings, Post post = {});

}  // namespace vantrel::platform
