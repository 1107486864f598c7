// Service control and the process list, as the restart of the dial-up services needs them:
// start system services by name, find a process by its program name and command line, end
// it, and hold the right to do so to other users' processes.
//
// Linux: the process list is a snapshot of /proc; requests for service names this system
// does not know are refused. Simulated: a table of services and processes a test scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

enum class ServiceState { stopped, startpending, running, stoppending };

// One process of a snapshot.
struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string exename;  // the program's file name without its folder, e.g. "svchost.exe"
};

// Every call is made on the user-interface thread and returns without waiting for a service
// or a process to change state. Failures are results, never exceptions.
class Services {
public:
    virtual ~Services() = default;

    // The service's state now; nullopt when there is no service of that name or it cannot
    // be queried.
    virtual std::optional<ServiceState> state(std::string_view name) = 0;

    // Asks the system to start the service, with no arguments. True when the request was
    // accepted; false for an unknown name, missing rights, or a service already running or
    // starting.
    virtual bool start(std::string_view name) = 0;

    // Asks the system to stop the service. True when the request was accepted; false for
    // an unknown name, missing rights, or a service already stopped or stopping.
    virtual bool stop(std::string_view name) = 0;

    // The running processes, in the system's enumeration order (Linux: ascending process
    // id). A snapshot: processes that start or end afterwards do not change it.
    virtual std::vector<ProcessEntry> processes() = 0;

    // The command line of process `pid`, its arguments joined by single spaces; empty when
    // it cannot be read (ended, no rights, a kernel thread).
    virtual std::string commandline(std::uint32_t pid) = 0;

    // Ends process `pid` at once, without letting it clean up. True when the system accepted
    // the request; false when there is no such process or the right is missing. Take `pid`
    // from a snapshot just made: the id of a process that has ended may be reused.
    virtual bool terminate(std::uint32_t pid) = 0;

    // Enables this process's right to read and end other users' processes, where the system
    // has such a switch. True when the process holds the right afterwards (Linux: it cannot
    // be switched on; true when the process already has it, as root does).
    virtual bool enabledebugprivilege() = 0;
};

}  // namespace vantrel::platform
