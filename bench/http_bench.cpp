// HTTP client benchmark: sequential requests through THTTPCThread against quvo-routersim on
// loopback, with the process's descriptors, threads and resident memory before and after.
//
//   quvo-http-bench ROUTERSIM [REQUESTS]
//
// The wizard's callers wait a fixed time per request; here each request is polled with
// Succeeded() instead, so the figure is the client's own throughput, which the worker's 100 ms
// command poll bounds. Loopback only: nothing leaves the machine.
#include "net/HTTPCTrd.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 10;

struct Figures {
    int descriptors = 0;
    int threads = 0;
    long rssKb = 0;
};

int CountEntries(const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(dir);
    return count;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

Figures Now() {
    return {CountEntries("/proc/self/fd"), CountEntries("/proc/self/task"), ResidentKb()};
}

// Waits until the stopped workers have ended (the thread count is back to `threads`).
Figures Settled(int threads) {
    for (int i = 0; i < 200 && CountEntries("/proc/self/task") != threads; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Now();
}

void Print(const char* when, const Figures& f) {
    std::printf("  %-28s descriptors %3d   threads %2d   resident %6ld kB\n", when, f.descriptors,
                f.threads, f.rssKb);
}

// Starts the simulator on loopback with a port the system chooses; reads the port from its
// ready line. Its standard error stays open in `output` until it has ended.
pid_t StartSimulator(const char* program, int& port, int& output) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(program, program, "--interface", "lo", "--http-port", "0", "--discovery-port", "0",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        text += c;
    }
    output = pipeFds[0];
    const std::size_t at = text.find("web tcp/");
    port = at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 8);
    if (port <= 0) {
        std::fprintf(stderr, "the simulator did not start: %s\n", text.c_str());
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        close(output);
        return -1;
    }
    return pid;
}

// One request; true when it succeeded within limitMs and its reply was copied.
bool OneRequest(const std::string& url, int limitMs) {
    quvo::THTTPCThread* request = quvo::THTTPCThread::Create();
    if (!request->Resume()) {
        request->Stop();
        return false;
    }
    request->StartGet(url.c_str(), "admin", "");
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    bool ok = false;
    while (!(ok = request->Succeeded()) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (ok) {
        quvo::ReplyBuffer reply;
        std::uint16_t count = 0;
        request->CopyReply(reply, count);
        ok = count > 0;
    }
    request->Stop();
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ROUTERSIM [REQUESTS]\n", argv[0]);
        return 2;
    }
    const int requests = argc > 2 ? std::atoi(argv[2]) : 300;
    int port = 0;
    int simOutput = -1;
    const pid_t sim = StartSimulator(argv[1], port, simOutput);
    if (sim < 0) {
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/quvo.htm?rc=&rf=0004";
    std::printf("HTTP client: %d sequential requests through THTTPCThread to quvo-routersim on "
                "loopback port %d\n(each request polled with Succeeded(), not the callers' fixed "
                "wait; the worker's 100 ms command poll bounds the rate)\n",
                requests, port);

    const Figures cold = Now();
    // First use settles the thread stack cache, the allocator's arenas and the like.
    int failed = 0;
    for (int i = 0; i < kWarmUp; ++i) {
        failed += OneRequest(url, 5000) ? 0 : 1;
    }
    const Figures before = Settled(cold.threads);

    const Clock::time_point start = Clock::now();
    for (int i = 0; i < requests; ++i) {
        failed += OneRequest(url, 5000) ? 0 : 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Figures after = Settled(cold.threads);

    kill(sim, SIGTERM);
    int status = 0;
    waitpid(sim, &status, 0);
    close(simOutput);

    std::printf("  %d warm-up requests first; then %d requests in %.2f s: %.1f requests per "
                "second, %.1f ms each, %d failed\n",
                kWarmUp, requests, seconds, requests / seconds, 1000.0 * seconds / requests,
                failed);
    Print("at start", cold);
    Print("after the warm-up requests", before);
    Print("after the run", after);
    const bool grew = after.descriptors > before.descriptors || after.threads > before.threads ||
                      after.rssKb > before.rssKb;
    std::printf("  growth over the run: descriptors %+d, threads %+d, resident %+ld kB%s\n",
                after.descriptors - before.descriptors, after.threads - before.threads,
                after.rssKb - before.rssKb, grew ? "" : " (none)");
    return failed == 0 ? 0 : 1;
}
