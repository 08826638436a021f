// Router request benchmark: builds its own lab, moves into the lab's PC namespace and times
// each router operation against its fixed wait. A request costs its whole wait by design;
// what is measured is the overhead beyond it (goal: under 2 %). Needs root.
// Usage: quvo-router-bench [ROUNDS]
#include "lab_support.h"
#include "router/RouterCommands.h"
#include "router/RouterRequests.h"
#include "state/WizardState.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// One timed router call: waitMs is the fixed wait the call costs by design and the baseline for
// its overhead figure, and run reports whether the call succeeded.
struct Operation {
    const char* name;
    double waitMs;
    std::function<bool()> run;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    // The arguments after "--" include "--detect pppoe", which the ReadDetectedWanType row below
    // needs, since it counts as a success only when PPPoE comes back.
    const labtest::LabPc lab =
        labtest::EnterNewLab("the router benchmark",
                             {"--pc", "fixed", "--", "--detect", "pppoe", "--channel-mask", "7FF"});
    if (!lab)
        return 1;
    using namespace quvo;
    // ReadDetectedWanType is given no address, so the router's address also goes into the shared
    // wizard state.
    wizardState().routerUrl = "http://192.168.0.1";
    const std::string base = "http://192.168.0.1";
    // The WAN command is built once, outside the timed loop, so only its sending is measured.
    const auto wan = BuildWanCommand(kWanDynamic, base, WanFieldTexts{});
    // Every FetchRouterPage round reuses this one buffer.
    ReplyBuffer page{};
    const std::vector<Operation> operations = {
        {"ProbeRouterHttp", 1000, [&] { return ProbeRouterHttp(base, ""); }},
        {"CheckRouterLogin", 1300, [&] { return CheckRouterLogin(base, ""); }},
        {"ReadDetectedWanType", 1500,
         [] { return ReadDetectedWanType() == DetectedWanType::Pppoe; }},
        {"FetchRouterPage", 1000, [&] { return FetchRouterPage(base + "/sysinfo.htm", "", page); }},
        {"SendRouterCommand", 2000, [&] { return SendRouterCommand(*wan, "", 2000); }},
    };
    std::printf("%-22s %8s %10s %10s %9s\n", "operation", "wait ms", "mean ms", "max ms",
                "overhead");
    bool allOk = true;
    for (const Operation& op : operations) {
        double total = 0, worst = 0;
        for (int i = 0; i < rounds; ++i) {
            const auto start = std::chrono::steady_clock::now();
            // op.run() comes first so that every round still runs after a failure; written the
            // other way round, a false allOk would skip the remaining calls and shorten the
            // timings.
            allOk = op.run() && allOk;
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            total += ms;
            worst = std::max(worst, ms);
        }
        const double mean = total / rounds;
        // Overhead is the mean's excess over the wait: a mean of 1013 ms against 1000 ms prints
        // 1.30%.
        std::printf("%-22s %8.0f %10.1f %10.1f %8.2f%%\n", op.name, op.waitMs, mean, worst,
                    100.0 * (mean - op.waitMs) / op.waitMs);
    }
    if (!allOk)
        std::printf("note: a request did not succeed\n");
    // The exit code reflects only whether every request succeeded, not the overhead.
    return allOk ? 0 : 1;
}
