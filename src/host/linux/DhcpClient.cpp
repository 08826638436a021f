#include "host/linux/DhcpClient.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <linux/close_range.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quvo::hostnet {
namespace {

std::string AbsolutePathSetting(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    return value;
}

// The setting's path alone when it is set, else the defaults.
std::vector<std::string> Candidates(const char* name, std::vector<std::string> defaults) {
    const std::string set = AbsolutePathSetting(name);
    if (!set.empty())
        return {set};
    return defaults;
}

bool IsExecutable(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FirstExecutable(const std::vector<std::string>& paths) {
    for (const std::string& p : paths)
        if (IsExecutable(p))
            return p;
    return {};
}

// A name that can stand in a file name: what the kernel allows for an interface.
bool SafeInterfaceName(const std::string& name) {
    return !name.empty() && name.size() < 16 && name != "." && name != ".." &&
           name.find_first_of("/: \t\n") == std::string::npos;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates the state folder when it is missing; it must be a real folder of this user that
// no one else can write, since the clients' pid files in it decide what gets stopped.
bool PrepareStateDir(const std::string& dir) {
    if (dir.empty())
        return false;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string ReadSmallFile(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (!in)
        return text;
    text.resize(limit);
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// True while the process exists and has not ended (an ended process nobody reaped stays as
// a zombie).
bool Running(pid_t pid) {
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", 512);
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Stops the client whose pid file is given, but only when that process is a DHCP client
// started with this very pid file: a stale file never stops anything else.
void StopClient(const std::string& pidFile) {
    const std::string text = ReadSmallFile(pidFile, 32);
    char* end = nullptr;
    const long pid = std::strtol(text.c_str(), &end, 10);
    if (pid <= 1 || end == text.c_str())
        return;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string cmdline = ReadSmallFile(proc + "/cmdline", 4096);
    std::vector<std::string> args;
    std::istringstream parts(cmdline);
    for (std::string arg; std::getline(parts, arg, '\0');)
        args.push_back(arg);
    bool ours = false;
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        ours = ours || ((args[i] == "-pf" || args[i] == "-p") && args[i + 1] == pidFile);
    if (!ours)
        return;
    const auto p = static_cast<pid_t>(pid);
    ::kill(p, SIGTERM);
    for (int i = 0; i < 100 && Running(p); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Running(p))
        ::kill(p, SIGKILL);
    ::unlink(pidFile.c_str());
}

// Starts the program in a process of its own (a new session, so it outlives this one),
// output to /dev/null. True when exec succeeded.
bool SpawnDetached(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild > 0 ? 0 : 1);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(args[0], args.data());
        const int error = errno;
        [[maybe_unused]] const auto n = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

std::string PidFile(const DhcpClientSettings& s, const char* client, const std::string& ifname) {
    return s.stateDir + "/" + client + "." + ifname + ".pid";
}
std::string LeaseFile(const DhcpClientSettings& s, const std::string& ifname) {
    return s.stateDir + "/dhclient." + ifname + ".leases";
}

} // namespace

DhcpClientSettings DhcpClientSettingsFromEnvironment() {
    DhcpClientSettings s;
    const char* choice = std::getenv("QUVO_DHCP_CLIENT");
    const std::string c = choice ? choice : "";
    s.choice = c == "dhclient" ? DhcpClientChoice::Dhclient
               : c == "udhcpc" ? DhcpClientChoice::Udhcpc
                               : DhcpClientChoice::Auto;
    s.dhclientPrograms = Candidates("QUVO_DHCLIENT", {"/usr/sbin/dhclient", "/sbin/dhclient"});
    s.dhclientScript = AbsolutePathSetting("QUVO_DHCLIENT_SCRIPT");
    s.udhcpcPrograms = Candidates(
        "QUVO_UDHCPC", {"/usr/sbin/udhcpc", "/sbin/udhcpc", "/usr/bin/busybox", "/bin/busybox"});
    s.udhcpcScripts = Candidates(
        "QUVO_UDHCPC_SCRIPT", {"/etc/udhcpc/default.script", "/usr/share/udhcpc/default.script"});
    s.stateDir = AbsolutePathSetting("QUVO_DHCP_STATE_DIR");
    if (s.stateDir.empty()) {
        const std::string runtime = AbsolutePathSetting("XDG_RUNTIME_DIR");
        if (::geteuid() == 0)
            s.stateDir = "/run/quvo-setup";
        else if (!runtime.empty())
            s.stateDir = runtime + "/quvo-setup";
    }
    return s;
}

std::optional<std::vector<std::string>> DhcpClientCommand(const DhcpClientSettings& s,
                                                          const std::string& ifname) {
    if (!SafeInterfaceName(ifname) || s.stateDir.empty())
        return std::nullopt;
    if (s.choice != DhcpClientChoice::Udhcpc) {
        const std::string program = FirstExecutable(s.dhclientPrograms);
        if (!program.empty()) {
            // -nw: go to the background at once and keep the lease renewed.
            std::vector<std::string> argv = {program,
                                             "-4",
                                             "-nw",
                                             "-pf",
                                             PidFile(s, "dhclient", ifname),
                                             "-lf",
                                             LeaseFile(s, ifname)};
            if (!s.dhclientScript.empty())
                argv.insert(argv.end(), {"-sf", s.dhclientScript});
            argv.push_back(ifname);
            return argv;
        }
        if (s.choice == DhcpClientChoice::Dhclient)
            return std::nullopt;
    }
    const std::string program = FirstExecutable(s.udhcpcPrograms);
    std::string script;
    for (const std::string& candidate : s.udhcpcScripts)
        if (script.empty() && IsFile(candidate))
            script = candidate;
    if (program.empty() || script.empty())
        return std::nullopt;
    std::vector<std::string> argv = {program};
    if (BaseName(program) == "busybox")
        argv.push_back("udhcpc");
    // Discovers 2 s apart, a short pause after 5 unanswered ones, and so on: the first
    // answer lands well inside the repair's wait.
    argv.insert(argv.end(), {"-f", "-i", ifname, "-p", PidFile(s, "udhcpc", ifname), "-s", script,
                             "-t", "5", "-T", "2", "-A", "3"});
    return argv;
}

bool StartDhcpClient(const DhcpClientSettings& s, const std::string& ifname) {
    const auto command = DhcpClientCommand(s, ifname);
    if (!command || !PrepareStateDir(s.stateDir))
        return false;
    StopClient(PidFile(s, "dhclient", ifname));
    StopClient(PidFile(s, "udhcpc", ifname));
    return SpawnDetached(*command);
}

std::string DhcpServerFromLeases(std::string_view leases, std::string_view ifname,
                                 std::string_view address) {
    std::string found;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t start = leases.find("lease {", pos);
        if (start == std::string_view::npos)
            break;
        if (start > 0 && !std::isspace(static_cast<unsigned char>(leases[start - 1]))) {
            pos = start + 1; // "lease6 {" or a word ending in "lease"
            continue;
        }
        const std::size_t end = leases.find('}', start);
        if (end == std::string_view::npos)
            break;
        std::string interface, fixed, server;
        std::istringstream statements(std::string(leases.substr(start + 7, end - start - 7)));
        for (std::string statement; std::getline(statements, statement, ';');) {
            std::istringstream words(statement);
            std::string first, second, third;
            words >> first >> second >> third;
            if (first == "interface")
                interface = second;
            else if (first == "fixed-address")
                fixed = second;
            else if (first == "option" && second == "dhcp-server-identifier")
                server = third;
        }
        in_addr check{};
        if (interface == "\"" + std::string(ifname) + "\"" && fixed == address &&
            inet_pton(AF_INET, server.c_str(), &check) == 1)
            found = server;
        pos = end + 1;
    }
    return found;
}

std::string RecordedDhcpServer(const DhcpClientSettings& s, const std::string& ifname,
                               const std::string& address) {
    if (!SafeInterfaceName(ifname))
        return {};
    std::vector<std::string> files = {"/var/lib/dhcp/dhclient." + ifname + ".leases",
                                      "/var/lib/dhcp/dhclient.leases"};
    if (!s.stateDir.empty())
        files.insert(files.begin(), LeaseFile(s, ifname));
    for (const std::string& file : files) {
        const std::string server =
            DhcpServerFromLeases(ReadSmallFile(file, 1 << 20), ifname, address);
        if (!server.empty())
            return server;
    }
    return {};
}

} // namespace quvo::hostnet
