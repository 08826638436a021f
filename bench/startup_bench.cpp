// Start-up benchmark: runs the wizard and a bare Qt window of the same size alternately,
// each from process start to its first painted frame, and prints the medians, their ratio
// and each program's peak resident memory. Usage: quvo-startup-bench WIZARD BARE [RUNS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

long long NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Run {
    double ms = -1;
    long peakKb = 0;
};

// Starts the program, reads its "first-paint" line, waits for it to exit.
Run RunOnce(const char* program) {
    int out[2];
    if (pipe(out) != 0)
        return {};
    const long long start = NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("QUVO_BENCH_FIRST_PAINT", "exit", 1);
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
    Run run;
    run.peakKb = usage.ru_maxrss;
    const auto at = text.find("first-paint ");
    if (at != std::string::npos)
        run.ms = static_cast<double>(std::atoll(text.c_str() + at + 12) - start) / 1e6;
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WIZARD BARE_WINDOW [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 15;
    if (getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The wizard refuses a second copy: give the runs their own lock folder.
    char dir[] = "/tmp/quvo-bench.XXXXXX";
    if (mkdtemp(dir) != nullptr)
        setenv("XDG_RUNTIME_DIR", dir, 1);

    std::vector<double> wizardMs, bareMs;
    long wizardKb = 0, bareKb = 0;
    RunOnce(argv[1]); // warm the file cache
    RunOnce(argv[2]);
    for (int i = 0; i < runs; ++i) {
        const Run w = RunOnce(argv[1]);
        const Run b = RunOnce(argv[2]);
        if (w.ms < 0 || b.ms < 0) {
            std::fprintf(stderr, "a run did not report its first paint\n");
            return 1;
        }
        wizardMs.push_back(w.ms);
        bareMs.push_back(b.ms);
        wizardKb = std::max(wizardKb, w.peakKb);
        bareKb = std::max(bareKb, b.peakKb);
    }
    rmdir(dir);
    const double wm = Median(wizardMs), bm = Median(bareMs);
    std::printf("platform            %s\n", getenv("QT_QPA_PLATFORM"));
    std::printf("runs                %d each\n", runs);
    std::printf("start-up median     wizard %.1f ms   bare window %.1f ms   ratio %.2f (goal <= 1.50)\n",
                wm, bm, wm / bm);
    std::printf("peak resident       wizard %ld KiB   bare window %ld KiB   ratio %.2f (goal <= 1.30)\n",
                wizardKb, bareKb, static_cast<double>(wizardKb) / static_cast<double>(bareKb));
    return 0;
}
