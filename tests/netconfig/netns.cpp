/*
 * Runs programs without a shell and collects their standard output, and uses that to create, enter
 * and remove network namespaces through the `ip` tool. runcommand forks, execs, reads a pipe to
 * end of file and then reaps the child; ipin only prefixes `ip -n <ns>`. The TestNamespace
 * constructor first deletes same-tag namespaces whose owning process is gone, then adds one named
 * after this pid and, if asked, moves the calling thread into it while keeping a descriptor to the
 * old namespace. The destructor switches back before it deletes. cannetns probes by adding and
 * deleting a throwaway namespace.
 */
#include "netns.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace vantrel::testing {

CommandResult runcommand(const std::vector<std::string>& argv) {
    CommandResult result;
    int out[2];
    // An empty argv returns the default result (status -1, no output) without forking.
    if (argv.empty() || ::pipe2(out, O_CLOEXEC) != 0) return result;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    // In the child, standard output becomes the pipe's write end. If execvp fails, the child exits
    // with 127, and the parent reports that as the status.
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    char buf[4096];
    ssize_t n;
    // The parent's write end is closed first, so end of file comes once the child and anything
    // holding its stdout have closed it. A read interrupted by a signal (EINTR) is retried.
    while ((n = ::read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) result.output.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1, the same value as a program that could not be run.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Trailing newlines and spaces are stripped, so output "10\n" becomes "10".
    while (!result.output.empty() &&
           (result.output.back() == '\n' || result.output.back() == ' ')) {
        result.output.pop_back();
    }
    return result;
}

CommandResult ipin(const std::string& ns, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ip", "-n", ns};
    argv.insert(argv.end(), args.begin(), args.end());
    return runcommand(argv);
}

namespace {

// Namespaces of this tag left by runs that crashed before they could remove them.
void removestale(const std::string& prefix) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/run/netns", ec)) {
        std::string name = e.path().filename().string();
        // rfind at position 0 is a prefix test.
        if (name.rfind(prefix, 0) != 0) continue;
        std::string pid = name.substr(prefix.size());
        // Only names whose remainder after the prefix is all digits are taken as pids;
        // "vantrel-x-12a" is skipped.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        // Signal 0 only probes. The namespace is deleted only when the pid is known to be gone
        // (ESRCH), so namespaces of live processes, or of processes this one may not signal, stay.
        if (::kill(std::stoi(pid), 0) == 0 || errno != ESRCH) continue;
        runcommand({"ip", "netns", "del", name});
    }
}

}  // namespace

TestNamespace::TestNamespace(const std::string& tag, bool enter) {
    std::string prefix = "vantrel-" + tag + "-";
    removestale(prefix);
    // The pid suffix is what lets a later run's removestale recognise this namespace as stale.
    name_ = prefix + std::to_string(::getpid());
    CommandResult add = runcommand({"ip", "netns", "add", name_});
    if (add.status != 0) {
        error_ = "ip netns add " + name_ + " failed";
        return;
    }
    created_ = true;
    if (enter) {
        // The calling thread's own namespace is opened first, so the destructor can return to it.
        // setns moves only the calling thread.
        home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        int target = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
        bool entered = home_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (target >= 0) ::close(target);
        // On failure created_ is already true, so the destructor still deletes the namespace, and
        // ok_ stays false.
        if (!entered) {
            error_ = "cannot enter " + name_;
            return;
        }
    }
    ok_ = true;
}

TestNamespace::~TestNamespace() {
    // The thread must leave the namespace before it is deleted. home_ may be open even after a
    // failed enter; switching back is then a no-op.
    if (home_ >= 0) {
        ::setns(home_, CLONE_NEWNET);
        ::close(home_);
    }
    if (created_) runcommand({"ip", "netns", "del", name_});
}

bool cannetns() {
    // Without effective root, false is returned without probing.
    if (::geteuid() != 0) return false;
    std::string probe = "vantrel-probe-" + std::to_string(::getpid());
    if (runcommand({"ip", "netns", "add", probe}).status != 0) return false;
    runcommand({"ip", "netns", "del", probe});
    return true;
}

}  // namespace vantrel::testing
