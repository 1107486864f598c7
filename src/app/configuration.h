// The program's configuration file: endpoints, the protocol contract, the platform mode and
// the paths of everything the program keeps on disk.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "protocol/contract.h"

namespace vantrel {

// The built-in endpoint settings, host:port each.
struct EndpointSettings {
    std::string nodecheckhost = "127.0.0.1:8006";
    std::string backupservicehost = "127.0.0.1:8005";
    std::string accounthost = "127.0.0.1:8000";
    std::string bannerhost = "127.0.0.1:8006";
    std::string noticehost = "127.0.0.1:8006";
};

struct Configuration {
    EndpointSettings endpoints;
    protocol::ProtocolContract contract;
    platform::PlatformSettings platform;
    std::string sourcepath;             // the file read, empty when compiled defaults stand
    std::vector<std::string> problems;  // one line per value that was rejected
};

// Reads the environment; tests pass their own.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
EnvironmentLookup processenvironment();

// Where the configuration file is looked for, in order: $VANTREL_CONFIG, then
// $XDG_CONFIG_HOME/vantrel/vantrel.conf (XDG_CONFIG_HOME defaulting to ~/.config), then
// /etc/vantrel/vantrel.conf. The first that exists is read; none means compiled defaults.
// $VANTREL_CONFIG naming a missing file is a problem, and defaults stand.
Configuration loadconfiguration(const EnvironmentLookup& env = processenvironment());

// Parses configuration text over the defaults (paths default from `env`). Sections:
//   [endpoints]  nodecheckhost, backupservicehost, accounthost, bannerhost, noticehost
//   [protocol]   salt1..salt4, checksalt, address_exchanges, password_exchanges,
//                password_drop_after, password_drop
//   [platform]   mode = system | simulated; persist_settings = yes | no
//   [paths]      userhive, machinehive, keyfile, phonebook, webprofile, resolvconf, opencc
//   [replies]    codepage
// A rejected value keeps its default and adds a line to `problems`.
Configuration parseconfiguration(const std::string& text, const EnvironmentLookup& env);

}  // namespace vantrel
