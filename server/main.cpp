// vantrel-service: the reference account service and its administration commands.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "admin.h"

int main(int argc, char** argv) {
    // Block the stop signals before any thread starts, so every listener thread inherits the
    // mask and the signals reach only the sigwait below.
    sigset_t stopsignals;
    sigemptyset(&stopsignals);
    sigaddset(&stopsignals, SIGINT);
    sigaddset(&stopsignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopsignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> args(argv + 1, argv + argc);
    return vantrel::server::runcommand(args, std::cout, std::cerr, [&] {
        int received = 0;
        sigwait(&stopsignals, &received);
    });
}
