// Start-up benchmark: the wizard against a bare Qt window of the same size, from process start
// to the first frame (the "first-paint" line: the top-level window's first paint, flushed to
// the window system). Measured on two platforms in one run: Qt's offscreen platform, and real
// windows on an X server (Xvfb, started here). The two programs run alternately with the same
// environment; the figures are medians of the times and of the peak resident memory at the
// first frame, with their ratios. Prints the load average before and after, since the runs
// share the machine.
// Usage: quvo-startup-bench WIZARD BARE_WINDOW [RUNS]
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kTimeGoal = 1.30;
constexpr double kMemoryGoal = 1.20;

long long NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Run {
    double ms = -1;
    long peakKb = 0;
};

// Starts the program, reads its "first-paint <ns> <KiB>" line and waits for it to exit.
std::optional<Run> RunOnce(const char* program) {
    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    const long long start = NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    long long paintedNs = 0;
    long peakKb = 0;
    const auto at = text.find("first-paint ");
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "first-paint %lld %ld", &paintedNs, &peakKb) < 1)
        return std::nullopt;
    Run run;
    run.ms = static_cast<double>(paintedNs - start) / 1e6;
    // Memory up to the first frame; a program that does not report it gives its whole run's.
    run.peakKb = peakKb > 0 ? peakKb : usage.ru_maxrss;
    return run;
}

template <typename T> T Median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? T{} : v[v.size() / 2];
}

// Runs both programs alternately on the platform already set in the environment.
bool Measure(const char* label, const char* wizard, const char* bare, int runs) {
    std::vector<double> wizardMs, bareMs;
    std::vector<long> wizardKb, bareKb;
    RunOnce(wizard); // warm the file cache
    RunOnce(bare);
    for (int i = 0; i < runs; ++i) {
        const auto w = RunOnce(wizard);
        const auto b = RunOnce(bare);
        if (!w || !b) {
            std::fprintf(stderr, "%s: a run did not report its first frame\n", label);
            return false;
        }
        wizardMs.push_back(w->ms);
        bareMs.push_back(b->ms);
        wizardKb.push_back(w->peakKb);
        bareKb.push_back(b->peakKb);
    }
    const double wm = Median(wizardMs), bm = Median(bareMs);
    const long wk = Median(wizardKb), bk = Median(bareKb);
    const double timeRatio = wm / bm;
    const double memoryRatio = static_cast<double>(wk) / static_cast<double>(bk);
    std::printf(
        "%-10s first frame   wizard %7.1f ms   bare %7.1f ms   ratio %.2f (goal <= %.2f)%s\n",
        label, wm, bm, timeRatio, kTimeGoal, timeRatio <= kTimeGoal ? "" : "  OVER");
    std::printf("%-10s               wizard min %.1f max %.1f   bare min %.1f max %.1f ms\n", "",
                *std::min_element(wizardMs.begin(), wizardMs.end()),
                *std::max_element(wizardMs.begin(), wizardMs.end()),
                *std::min_element(bareMs.begin(), bareMs.end()),
                *std::max_element(bareMs.begin(), bareMs.end()));
    std::printf("%-10s peak resident wizard %7ld KiB  bare %7ld KiB  ratio %.2f (goal <= %.2f)%s\n",
                label, wk, bk, memoryRatio, kMemoryGoal,
                memoryRatio <= kMemoryGoal ? "" : "  OVER");
    std::fflush(stdout);
    return true;
}

// A private X server for the runs; its display number is read back through -displayfd.
class VirtualScreen {
public:
    bool Start() {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (pid_ < 0 || number.empty())
            return false;
        display_ = ":" + number;
        return true;
    }
    const std::string& display() const { return display_; }
    ~VirtualScreen() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WIZARD BARE_WINDOW [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
    setenv("QUVO_BENCH_FIRST_PAINT", "exit", 1);
    // The wizard refuses a second copy: give the runs their own lock folder.
    char dir[] = "/tmp/quvo-bench.XXXXXX";
    if (mkdtemp(dir) != nullptr)
        setenv("XDG_RUNTIME_DIR", dir, 1);

    std::printf("runs                %d of each program per platform, alternating\n", runs);
    std::printf("load average        %s (before)\n", LoadAverage().c_str());
    bool ok = true;

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ok = Measure("offscreen", argv[1], argv[2], runs) && ok;

    VirtualScreen screen;
    if (screen.Start()) {
        setenv("DISPLAY", screen.display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        ok = Measure("xvfb", argv[1], argv[2], runs) && ok;
    } else {
        std::fprintf(stderr, "Xvfb could not be started: the X server figures are missing\n");
        ok = false;
    }
    std::printf("load average        %s (after)\n", LoadAverage().c_str());
    rmdir(dir);
    return ok ? 0 : 1;
}
