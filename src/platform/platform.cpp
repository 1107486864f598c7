/*
 * Assembles the platform bundle, choosing for each layer between the real Linux implementation and
 * the in-memory simulation by the settings' mode. The caller owns every layer through the returned
 * Platform. The icmp, services and ras layers are not set here in either mode and stay null.
 */
#include "platform/platform.h"

#include "platform/browserdata/browserdata.h"
#include "platform/system/system.h"
#include "platform/textmap/textmap.h"

#include "platform/dnsconfig/dnsconfig.h"
#include "platform/hotkey/hotkey.h"
#include "platform/http/http.h"
#include "platform/icmp/icmp.h"
#include "platform/iphelper/iphelper.h"
#include "platform/protect/protect.h"
#include "platform/ras/ras.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"

namespace vantrel::platform {

// These are defaulted here rather than in the header, where the layer classes are only declared.
// Destroying or move-assigning a unique_ptr needs the complete type, which these includes provide.
Platform::Platform() = default;
Platform::Platform(Platform&&) noexcept = default;
Platform& Platform::operator=(Platform&&) noexcept = default;
Platform::~Platform() = default;

Platform makeplatform(const PlatformSettings& settings, Post post) {
    Platform p;
    p.textmap = makeopencctextmap(settings.opencc);
    p.http = makecurlhttp(settings.codepage);  // real in both modes: the demo uses loopback
    if (settings.mode == PlatformSettings::Mode::system) {
        p.system = makelinuxsystem();
        p.browserdata = makeprofilebrowserdata(settings.webprofiledir);
        p.registry = makesqliteregistry(settings.userhive, settings.machinehive);
        p.protect = makesodiumprotect(settings.keyfile);
        p.dnsconfig = makeresolvconfdnsconfig(settings.resolvconf);
        // The IP helper is built from the DNS configuration layer, so dnsconfig must be made
        // first.
        p.iphelper = makenetlinkiphelper(*p.dnsconfig);
        // Without a dispatcher the hotkey stays null in system mode, while the simulated hotkey is
        // always made.
        if (post) p.hotkey = makex11hotkey(post);
    } else {
        p.system = std::make_unique<SimSystem>();
        p.browserdata = std::make_unique<SimBrowserData>();
        if (settings.persistsettings) {
            // The program's own files only: the demo keeps its choices between runs.
            p.registry = makesqliteregistry(settings.userhive, settings.machinehive);
            p.protect = makesodiumprotect(settings.keyfile);
        } else {
            p.registry = std::make_unique<SimRegistry>();
            p.protect = std::make_unique<SimProtect>();
        }
        p.dnsconfig = std::make_unique<SimDnsConfig>();
        p.iphelper = std::make_unique<SimIpHelper>();
        p.hotkey = std::make_unique<SimHotkey>();
    }
    return p;
}

}  // namespace vantrel::platform
