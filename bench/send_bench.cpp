// Sending benchmark: the real window on Qt's offscreen screen, in a lab's PC namespace
// against the simulator, runs the internet page's sending step (WAN, wireless and restart
// commands, then pings) again and again, with no security and with WPA-PSK. The step is paced
// by fixed waits: 13 s without a key, 36 s with WPA-PSK. What is measured is the wall time
// beyond them (goal: under 2 %) and the program's CPU time while it waits (goal: under 2 %
// of the wall time). Needs root. Usage: quvo-send-bench [ROUNDS]
#include "base/WaitPumping.h"
#include "lab_support.h"
#include "support/Wizard.h"
#include "ui/Application.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Choice {
    const char* name;
    int securityIndex;
    const char* key;
    double fixedWaitsMs; // bar 5 x 100, settle 1500, WAN 2000, wireless, restart 2000 + 5000
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    kit::Application app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // The router is back from its restart before the wizard's 5 s pause ends, so the first
    // ping answers and the step's time is its fixed waits and its own overhead.
    const labtest::LabPc lab = labtest::EnterNewLab(
        "the sending benchmark", {"--pc", "fixed", "--", "--restart-seconds", "1"});
    if (!lab)
        return 1;
    using namespace quvo;
    test::Wizard wizard;
    wizard.Show();
    auto& steps = wizard.controller().steps();
    steps.status = {}; // only the sending is timed, not the network check after it
    auto* ui = wizard.ui();
    WizardState& s = wizardState();
    s.routerUrl = "http://192.168.0.1";
    s.routerAddress = {192, 168, 0, 1};
    s.wanType = kWanDynamic;
    wizard.main->BringToFront(ui->InternetSettingPL);
    steps.internet[4](true); // the security list and the router's channels

    // The pumping wait alone, for comparison: every wait of the step is one.
    {
        const double cpuStart = CpuMs();
        const auto start = std::chrono::steady_clock::now();
        WaitPumping(5000);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::printf("a pumping wait of 5000 ms alone: cpu/wall %.2f %%\n",
                    100.0 * (CpuMs() - cpuStart) / ms);
    }

    const Choice choices[] = {
        {"Disable", 0, "", 500 + 1500 + 2000 + 2000 + 2000 + 5000},
        {"WPA-PSK", 2, "a benchmark passphrase", 500 + 1500 + 2000 + 25000 + 2000 + 5000},
    };
    bool allOk = true;
    std::printf("%-8s %6s %10s %10s %10s %10s %9s\n", "security", "rounds", "waits ms", "mean ms",
                "worst ms", "overhead", "cpu/wall");
    for (const Choice& c : choices) {
        double total = 0, worst = 0, cpu = 0;
        for (int i = 0; i < rounds; ++i) {
            ui->WLANSecurityCB->setCurrentIndex(c.securityIndex);
            ui->WLANKeyEB->setText(QString::fromLatin1(c.key));
            wizard.main->BringToFront(ui->InternetSettingPL);
            s.internetStep = 5;
            const double cpuStart = CpuMs();
            const auto start = std::chrono::steady_clock::now();
            wizard.controller().InternetSettingNext();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            cpu += CpuMs() - cpuStart;
            allOk =
                allOk && !s.internetStepFailed && wizard.main->FrontPage() == ui->NetworkStatusPL;
            total += ms;
            worst = std::max(worst, ms);
        }
        const double mean = total / rounds;
        std::printf("%-8s %6d %10.0f %10.1f %10.1f %9.2f%% %8.2f%%\n", c.name, rounds,
                    c.fixedWaitsMs, mean, worst, 100.0 * (mean - c.fixedWaitsMs) / c.fixedWaitsMs,
                    100.0 * cpu / total);
    }
    std::printf("goals: overhead < 2 %%, cpu/wall < 2 %%\n");
    if (!allOk)
        std::printf("note: a sending did not succeed\n");
    return allOk ? 0 : 1;
}
