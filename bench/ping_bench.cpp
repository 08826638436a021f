// Ping benchmark: builds its own lab (lab/quvo-lab), moves into the lab's PC namespace and
// runs PingHost against the router and the Internet side behind it, first over a raw ICMP
// socket and then over an ICMP datagram socket. It prints calls per second and, before and
// after each run, the open descriptors, threads and resident memory; the goal is no growth.
// It refuses to ping anywhere but inside the lab. Needs root.
// Usage: quvo-ping-bench QUVO-LAB-SCRIPT [CALLS]   (exit 0: all answered, nothing grew)
#include "net/ICMP.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs a program and waits for it; its errors go to ours, its output too unless `quiet`.
int Run(const std::vector<std::string>& argv, bool quiet = false) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDOUT_FILENO);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Usage {
    long descriptors = 0;
    long threads = 0;
    long residentKb = 0;
};

long StatusField(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, name.size() + 1, name + ":") == 0) {
            return std::atol(line.c_str() + name.size() + 1);
        }
    }
    return -1;
}

Usage Measure() {
    Usage usage;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir)) {
            usage.descriptors += entry->d_name[0] != '.' ? 1 : 0;
        }
        closedir(dir);
        usage.descriptors -= 1; // the directory's own descriptor
    }
    usage.threads = StatusField("Threads");
    usage.residentKb = StatusField("VmRSS");
    return usage;
}

// True when the calling thread's network namespace is the one at `path`.
bool ThreadIn(const std::string& path) {
    struct stat self {};
    struct stat other {};
    return stat("/proc/thread-self/ns/net", &self) == 0 && stat(path.c_str(), &other) == 0 &&
           self.st_dev == other.st_dev && self.st_ino == other.st_ino;
}

bool ThreadIn(int namespaceFd) {
    return ThreadIn("/proc/self/fd/" + std::to_string(namespaceFd));
}

// One run of `calls` PingHost calls over the socket kind that the system now allows; false
// when that is not `kind`, a call went unanswered or something grew.
bool Measured(quvo::IcmpSocketKind kind, int calls, const std::vector<std::string>& targets) {
    quvo::CICMP probe;
    probe.OpenIcmp();
    const quvo::IcmpSocketKind opened = probe.socketKind();
    probe.CloseIcmp();
    std::printf("%s ICMP socket\n", kind == quvo::IcmpSocketKind::Raw ? "raw" : "datagram");
    if (opened != kind) {
        std::printf("  the system gave another kind of socket\n");
        return false;
    }
    quvo::PingHost(targets[0]); // warm-up: first-use allocations are not growth
    const Usage before = Measure();
    int answered = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        answered += quvo::PingHost(targets[static_cast<std::size_t>(i) % targets.size()]) ? 1 : 0;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Usage after = Measure();
    std::printf("  %d PingHost calls, %d answered, %.3f s, %.0f calls/s, %.1f us/call\n", calls,
                answered, seconds, calls / seconds, seconds * 1e6 / calls);
    std::printf("  descriptors %ld -> %ld, threads %ld -> %ld, resident %ld kB -> %ld kB\n",
                before.descriptors, after.descriptors, before.threads, after.threads,
                before.residentKb, after.residentKb);
    const bool grew = after.descriptors > before.descriptors || after.threads > before.threads ||
                      after.residentKb > before.residentKb;
    std::printf("  growth: %s\n", grew ? "YES" : "none");
    return answered == calls && !grew;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s QUVO-LAB-SCRIPT [CALLS]\n", argv[0]);
        return 2;
    }
    const std::string script = argv[1];
    const int calls = argc > 2 ? std::atoi(argv[2]) : 300;
    if (geteuid() != 0) {
        std::fprintf(stderr, "the ping benchmark builds a lab of network namespaces: run it as "
                             "root\n");
        return 77;
    }
    QCoreApplication app(argc, argv);
    const int original = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const std::string name = "pb" + std::to_string(getpid());
    const std::string pcNamespace = "/run/netns/quvo-" + name + "-pc";
    if (original < 0 || Run({script, "up", name, "--pc", "fixed", "--no-routersim"}, true) != 0) {
        std::fprintf(stderr, "could not build the lab %s\n", name.c_str());
        Run({script, "down", name});
        return 1;
    }
    bool ok = false;
    const int pc = open(pcNamespace.c_str(), O_RDONLY | O_CLOEXEC);
    // Nothing is pinged unless this thread is now in the lab's PC namespace.
    if (pc >= 0 && setns(pc, CLONE_NEWNET) == 0 && ThreadIn(pcNamespace) && !ThreadIn(original)) {
        const std::vector<std::string> targets = {"192.168.0.1", "100.64.0.1", "100.64.1.53",
                                                  "198.51.100.10"};
        const auto groups = [&](const char* range) {
            return Run({script, "exec", name, "pc", "sysctl", "-q", "-w",
                        std::string("net.ipv4.ping_group_range=") + range}) == 0;
        };
        ok = groups("1 0") && Measured(quvo::IcmpSocketKind::Raw, calls, targets);
        ok = groups("0 2147483647") && Measured(quvo::IcmpSocketKind::Datagram, calls, targets) &&
             ok;
    } else {
        std::fprintf(stderr, "refusing to ping: not inside the lab's PC namespace\n");
    }
    if (pc >= 0) {
        close(pc);
    }
    setns(original, CLONE_NEWNET);
    close(original);
    Run({script, "down", name});
    return ok ? 0 : 1;
}
