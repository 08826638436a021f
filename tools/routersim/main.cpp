// quvo-routersim: a simulated broadband router for the setup wizard.
#include "options.h"
#include "request_log.h"
#include "router.h"
#include "server.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnStopSignal(int) {
    gStop = 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const routersim::ParseResult parsed = routersim::ParseOptions(args);
    if (parsed.help) {
        std::fputs(routersim::HelpText().c_str(), stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "quvo-routersim: %s\nTry 'quvo-routersim --help'.\n",
                     parsed.error.c_str());
        return 2;
    }

    // SIGTERM and SIGINT stay blocked except while the loop waits, so they end it cleanly.
    // SIGHUP stays blocked for good: the loop reads it from a signalfd.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    routersim::RequestLog log;
    if (!log.Open(parsed.options.logPath)) {
        std::fprintf(stderr, "quvo-routersim: cannot open the log %s\n",
                     parsed.options.logPath.c_str());
        return 1;
    }
    routersim::Router router(parsed.options);
    routersim::Server server(router, log);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "quvo-routersim: %s\n", error.c_str());
        return 1;
    }
    server.Run(gStop);
    return 0;
}
