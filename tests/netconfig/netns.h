// Network namespaces for tests that need the real kernel tables: made by the test, entered
// by the calling thread, and removed again when the test ends, also after a failure. Needs
// root.
#pragma once

#include <string>
#include <vector>

namespace vantrel::testing {

struct CommandResult {
    int status = -1;     // the exit status, -1 when the program could not be run
    std::string output;  // standard output, trailing blanks and newlines removed
};

// Runs `argv` (no shell) and waits for it.
CommandResult runcommand(const std::vector<std::string>& argv);

// Runs `ip -n <ns> <args...>`.
CommandResult ipin(const std::string& ns, const std::vector<std::string>& args);

class TestNamespace {
  public:
    // Creates the namespace "vantrel-<tag>-<pid>" (after removing any left by an earlier run
    // of the same tag whose process is gone); with `enter`, moves the calling thread into it.
    TestNamespace(const std::string& tag, bool enter);
    ~TestNamespace();
    TestNamespace(const TestNamespace&) = delete;
    TestNamespace& operator=(const TestNamespace&) = delete;

    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }

  private:
    std::string name_;
    std::string error_;
    int home_ = -1;  // the thread's own namespace, to go back to
    bool created_ = false;
    bool ok_ = false;
};

// True when this process may make namespaces (root, and the kernel allows it).
bool cannetns();

}  // namespace vantrel::testing
