// The [protocol] keys of a configuration file, read the same way by the client and the
// service, so one file can configure both sides of a deployment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/contract.h"

namespace vantrel::protocol {

// The value of a key of the [protocol] section, or nullopt when it is not there.
using SettingReader = std::function<std::optional<std::string>(std::string_view key)>;
// Told about each rejected value: its key and why. The value then keeps its default.
using ProblemSink = std::function<void(std::string_view key, const std::string& why)>;

// Reads salt1..salt4, checksalt (4, 5, 7, 7 and 3 printable ASCII characters),
// address_exchanges (three positive lengths), password_exchanges (positive lengths),
// password_drop_after and password_drop (0 to 64; the drop cannot come after the last
// exchange) into `contract`.
void readcontractsettings(const SettingReader& read, const ProblemSink& problem,
                          ProtocolContract& contract);

}  // namespace vantrel::protocol
