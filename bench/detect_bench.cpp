// Router detection benchmark: the real window on Qt's offscreen screen, in a lab's PC
// namespace against the simulator, runs the detection (install step 4) again and again. Its
// fixed waits are six 200 ms bar waits, the password probe's 1000 ms and the login check's
// 1300 ms: 3.5 s. What is measured is the wall time beyond them (goal: under 2 %).
// Needs root. Usage: quvo-detect-bench [ROUNDS]
#include "lab_support.h"
#include "support/Wizard.h"
#include "ui/Application.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    kit::Application app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const labtest::LabPc lab = labtest::EnterNewLab("the detection benchmark", {"--pc", "fixed"});
    if (!lab)
        return 1;
    using namespace quvo;
    test::Wizard wizard;
    wizard.Show();
    wizard.controller().steps().internet = {}; // only the detection is timed
    constexpr double kFixedWaitsMs = 6 * 200 + 1000 + 1300;
    double total = 0, worst = 0, best = 1e9;
    bool allOk = true;
    for (int i = 0; i < rounds; ++i) {
        wizard.main->BringToFront(wizard.ui()->InstallDevicePL);
        wizardState().installStep = 3;
        const auto start = std::chrono::steady_clock::now();
        wizard.controller().InstallDeviceNext();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        allOk = allOk && wizardState().installStep == 5 && !wizardState().installStepFailed;
        total += ms;
        worst = std::max(worst, ms);
        best = std::min(best, ms);
    }
    const double mean = total / rounds;
    std::printf("detection: %d rounds, fixed waits %.0f ms\n", rounds, kFixedWaitsMs);
    std::printf("  mean %.1f ms, best %.1f ms, worst %.1f ms\n", mean, best, worst);
    std::printf("  overhead beyond the waits: mean %.2f %%, worst %.2f %% (goal < 2 %%)\n",
                100.0 * (mean - kFixedWaitsMs) / kFixedWaitsMs,
                100.0 * (worst - kFixedWaitsMs) / kFixedWaitsMs);
    if (!allOk)
        std::printf("note: a detection did not succeed\n");
    return allOk ? 0 : 1;
}
