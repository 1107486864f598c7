// The command line of vantrel-service: `serve` and the administrative sub-commands. Kept
// apart from main() so tests can run every command in-process.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace vantrel::server {

// Runs one command line (without the program name). Progress goes to `out`, one line per
// step; a failure is one "vantrel-service: ..." line on `err`. Returns the exit code: 0 on
// success, 1 when the command failed, 2 for a usage error.
//
// `serve` runs until `waitforstop` returns (main() waits for SIGINT or SIGTERM there).
int runcommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::function<void()>& waitforstop);

}  // namespace vantrel::server
