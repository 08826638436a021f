/*
 * Builds, starts, watches and stops a DHCP client process (dhclient or udhcpc) for one interface,
 * and reads the DHCP server back from dhclient-format lease files. Settings come from the
 * environment. DhcpClientCommand turns them into an argv whose pid and lease files sit in the
 * state folder. StartDhcpClient prepares that folder, stops an earlier client through StopClient,
 * double-forks the new one with SpawnDetached and then writes its pid file itself. StopClient
 * signals a pid only when its /proc cmdline names the same pid file, so the pid files are what tie
 * starting and stopping together.
 */
#include "host/linux/DhcpClient.h"

#include "base/TrustedSetting.h"
#include "host/linux/Privileges.h"
#include "host/linux/PumpingPause.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <linux/close_range.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quvo::hostnet {
namespace {

// The setting's path alone when it is set (and, with file capabilities, trusted: the
// program or script runs with them), else the defaults.
std::vector<std::string> Candidates(const char* name, std::vector<std::string> defaults) {
    // An empty result counts as unset, and then the defaults are kept in their order, for
    // FirstExecutable or the script loop to try one by one.
    const std::string set = TrustedPathSetting(name);
    if (!set.empty())
        return {set};
    return defaults;
}

// stat follows symlinks, so a link to a regular executable file passes; S_ISREG rejects
// directories, which can also pass the X_OK test.
bool IsExecutable(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Gives the first executable path in list order, or empty when none is executable or the list is
// empty.
std::string FirstExecutable(const std::vector<std::string>& paths) {
    for (const std::string& p : paths)
        if (IsExecutable(p))
            return p;
    return {};
}

// A name that can stand in a file name: what the kernel allows for an interface.
bool SafeInterfaceName(const std::string& name) {
    // Rejecting "/", "." and ".." keeps the name from leaving the state folder once PidFile or
    // LeaseFile joins it into a path; a length of 15 or less leaves room for the terminating NUL.
    return !name.empty() && name.size() < 16 && name != "." && name != ".." &&
           name.find_first_of("/: \t\n") == std::string::npos;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    // With no slash the whole path is returned; a trailing slash gives empty. Example:
    // "/bin/busybox" gives "busybox".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates the state folder when it is missing; it must be a real folder of this user that
// no one else can write, since the clients' pid files in it decide what gets stopped.
bool PrepareStateDir(const std::string& dir) {
    if (dir.empty())
        return false;
    // EEXIST is accepted because the folder may already be there; the lstat below decides whether
    // it is usable.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat does not follow links, so a symlink standing in for the folder fails S_ISDIR even when
    // it points to a good folder.
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string ReadSmallFile(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (!in)
        return text;
    // Reads at most limit bytes, and gcount trims the buffer to what arrived, so a shorter file
    // gives exactly its contents and a file that cannot be opened gives empty.
    text.resize(limit);
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// True while the process exists and has not ended (an ended process nobody reaped stays as
// a zombie).
bool Running(pid_t pid) {
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", 512);
    // /proc/<pid>/stat reads "pid (comm) S ...", and comm may itself hold ')' or spaces, so the
    // last ')' is found and the state letter sits two characters after it. A vanished process
    // gives an empty read and false.
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Stops the client whose pid file is given, but only when that process is a DHCP client
// started with this very pid file: a stale file never stops anything else.
void StopClient(const std::string& pidFile) {
    const std::string text = ReadSmallFile(pidFile, 32);
    char* end = nullptr;
    // strtol skips leading space and stops at the newline. An empty or non-numeric file leaves end
    // at the start, and pids of 1 or below are refused because kill with 0 or -1 would reach a
    // process group or every process.
    const long pid = std::strtol(text.c_str(), &end, 10);
    if (pid <= 1 || end == text.c_str())
        return;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string cmdline = ReadSmallFile(proc + "/cmdline", 4096);
    std::vector<std::string> args;
    // cmdline separates arguments with NUL bytes; only the first 4096 bytes are read, so later
    // arguments can be cut off.
    std::istringstream parts(cmdline);
    for (std::string arg; std::getline(parts, arg, '\0');)
        args.push_back(arg);
    bool ours = false;
    // Matches either client's pid option followed by exactly this pid file path, as
    // DhcpClientCommand builds it.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        ours = ours || ((args[i] == "-pf" || args[i] == "-p") && args[i + 1] == pidFile);
    if (!ours)
        return;
    const auto p = static_cast<pid_t>(pid);
    ::kill(p, SIGTERM);
    // Gives SIGTERM up to 100 rounds of PausePumping(20) to take effect before SIGKILL is sent.
    for (int i = 0; i < 100 && Running(p); ++i)
        PausePumping(20);
    if (Running(p))
        ::kill(p, SIGKILL);
    ::unlink(pidFile.c_str());
}

// Starts the program in a process of its own (a new session, so it outlives this one),
// output to /dev/null, with the capabilities a DHCP client needs. Its pid when exec
// succeeded, else 0.
pid_t SpawnDetached(const std::vector<std::string>& argv) {
    // The char pointers point into argv's strings, so argv must stay alive until the exec; the
    // trailing nullptr ends the list for execv.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int report[2];
    int pidPipe[2];
    // report carries errno back when exec fails, and pidPipe carries the grandchild's pid. Both
    // are close-on-exec, so a successful exec closes report's write end and the parent then reads
    // end of file, which means success.
    if (::pipe2(report, O_CLOEXEC) != 0)
        return 0;
    if (::pipe2(pidPipe, O_CLOEXEC) != 0) {
        ::close(report[0]);
        ::close(report[1]);
        return 0;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        for (int fd : {report[0], report[1], pidPipe[0], pidPipe[1]})
            ::close(fd);
        return 0;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::close(report[0]);
        ::close(pidPipe[0]);
        ::setsid();
        // The second fork leaves the grandchild in the new session without being its leader; the
        // intermediate child exits at once, so the parent can reap it and the grandchild is
        // reparented.
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            // Sends the pid, or -1 when the fork failed; exit status 1 in that case makes the
            // parent return 0.
            [[maybe_unused]] const auto n = ::write(pidPipe[1], &grandchild, sizeof grandchild);
            ::_exit(grandchild > 0 ? 0 : 1);
        }
        // exec keeps the signal mask and an ignored SIGPIPE, so both are reset here for the
        // client.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        // When /dev/null cannot be opened, the standard streams stay as inherited.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        // EPERM is reported when the capabilities could not be raised, so exec is never tried
        // without them.
        int error = EPERM;
        if (RaiseClientCapabilitiesForExec()) {
            ::execv(args[0], args.data());
            error = errno;
        }
        // Reached only when exec did not happen; the parent treats any bytes on this pipe as
        // failure.
        [[maybe_unused]] const auto n = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    ::close(pidPipe[1]);
    int status = 0;
    // Reaps the intermediate child, which exits right after its fork; EINTR restarts the wait.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t started = 0;
    ssize_t n = 0;
    do {
        n = ::read(pidPipe[0], &started, sizeof started);
    } while (n < 0 && errno == EINTR);
    ::close(pidPipe[0]);
    // A short or failed read means no pid arrived.
    if (n != sizeof started)
        started = 0;
    int error = 0;
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    // Success needs all three: the intermediate child exited 0 (the grandchild was forked), the
    // pid arrived, and report gave end of file with no bytes (exec succeeded). The read of report
    // blocks until the grandchild either execs or writes and exits.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0 ? started : 0;
}

// The next word of `text` (words are split by white space); `text` keeps what follows it.
std::string_view NextWord(std::string_view& text) {
    std::size_t begin = 0;
    while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    std::size_t end = begin;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
        ++end;
    const std::string_view word = text.substr(begin, end - begin);
    text.remove_prefix(end);
    return word;
}

std::string PidFile(const DhcpClientSettings& s, const char* client, const std::string& ifname) {
    // Example: stateDir /run/quvo-setup, client udhcpc and ifname eth0 give
    // /run/quvo-setup/udhcpc.eth0.pid.
    return s.stateDir + "/" + client + "." + ifname + ".pid";
}
std::string LeaseFile(const DhcpClientSettings& s, const std::string& ifname) {
    // Only dhclient is given a lease file; the udhcpc command has none.
    return s.stateDir + "/dhclient." + ifname + ".leases";
}

} // namespace

DhcpClientSettings DhcpClientSettingsFromEnvironment() {
    DhcpClientSettings s;
    // Any value other than the two client names, including unset, selects Auto.
    const char* choice = std::getenv("QUVO_DHCP_CLIENT");
    const std::string c = choice ? choice : "";
    s.choice = c == "dhclient" ? DhcpClientChoice::Dhclient
               : c == "udhcpc" ? DhcpClientChoice::Udhcpc
                               : DhcpClientChoice::Auto;
    s.dhclientPrograms = Candidates("QUVO_DHCLIENT", {"/usr/sbin/dhclient", "/sbin/dhclient"});
    s.dhclientScript = TrustedPathSetting("QUVO_DHCLIENT_SCRIPT");
    s.udhcpcPrograms = Candidates(
        "QUVO_UDHCPC", {"/usr/sbin/udhcpc", "/sbin/udhcpc", "/usr/bin/busybox", "/bin/busybox"});
    s.udhcpcScripts = Candidates(
        "QUVO_UDHCPC_SCRIPT", {"/etc/udhcpc/default.script", "/usr/share/udhcpc/default.script"});
    s.stateDir = AbsolutePathSetting("QUVO_DHCP_STATE_DIR");
    // Root uses /run/quvo-setup and other users XDG_RUNTIME_DIR. When neither applies, stateDir
    // stays empty, and then DhcpClientCommand and StopDhcpClient refuse to act.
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
    // Both checks come before any path is built, because the interface name and stateDir become
    // part of file paths.
    if (!SafeInterfaceName(ifname) || s.stateDir.empty())
        return std::nullopt;
    // Auto and Dhclient try dhclient first, and only Auto falls through to udhcpc when no dhclient
    // program is executable.
    if (s.choice != DhcpClientChoice::Udhcpc) {
        const std::string program = FirstExecutable(s.dhclientPrograms);
        if (!program.empty()) {
            // -d: stay in the foreground, so the repair can see that it runs; it keeps the
            // lease renewed.
            std::vector<std::string> argv = {program,
                                             "-4",
                                             "-d",
                                             "-pf",
                                             PidFile(s, "dhclient", ifname),
                                             "-lf",
                                             LeaseFile(s, ifname)};
            // Without a script setting, -sf is left out.
            if (!s.dhclientScript.empty())
                argv.insert(argv.end(), {"-sf", s.dhclientScript});
            argv.push_back(ifname);
            return argv;
        }
        if (s.choice == DhcpClientChoice::Dhclient)
            return std::nullopt;
    }
    const std::string program = FirstExecutable(s.udhcpcPrograms);
    // The first candidate that is a regular file wins; for the script, only existence as a regular
    // file is checked.
    std::string script;
    for (const std::string& candidate : s.udhcpcScripts)
        if (script.empty() && IsFile(candidate))
            script = candidate;
    if (program.empty() || script.empty())
        return std::nullopt;
    std::vector<std::string> argv = {program};
    // busybox is a multi-call binary, so the applet name must follow it as the first argument.
    if (BaseName(program) == "busybox")
        argv.push_back("udhcpc");
    // Discovers 2 s apart, a short pause after 5 unanswered ones, and so on: the first
    // answer lands well inside the repair's wait.
    argv.insert(argv.end(), {"-f", "-i", ifname, "-p", PidFile(s, "udhcpc", ifname), "-s", script,
                             "-t", "5", "-T", "2", "-A", "3"});
    return argv;
}

bool DhcpClientReady(const DhcpClientSettings& s, const std::string& ifname) {
    // PrepareStateDir may create the folder, so this check has a side effect; short-circuiting
    // skips it when no command can be built.
    return DhcpClientCommand(s, ifname) && PrepareStateDir(s.stateDir) &&
           CanGiveClientCapabilities();
}

int StartDhcpClient(const DhcpClientSettings& s, const std::string& ifname) {
    const auto command = DhcpClientCommand(s, ifname);
    if (!command || !PrepareStateDir(s.stateDir))
        return 0;
    // Runs before the spawn so a client left on this interface by an earlier start does not keep
    // running beside the new one.
    StopDhcpClient(s, ifname);
    const pid_t pid = SpawnDetached(*command);
    // The grandchild's pid is written at once, with trunc replacing any old pid, so a
    // StopDhcpClient that comes before the client writes the file still finds it.
    if (pid > 0) {
        // The client writes it too, but only once it has set itself up.
        for (std::size_t i = 0; i + 1 < command->size(); ++i)
            if ((*command)[i] == "-pf" || (*command)[i] == "-p")
                std::ofstream((*command)[i + 1], std::ios::trunc) << pid << "\n";
    }
    return pid;
}

bool ClientRunning(int pid) {
    // Rejects 0 and 1, so an unset pid or init never counts as the client.
    return pid > 1 && Running(pid);
}

void StopDhcpClient(const DhcpClientSettings& s, const std::string& ifname) {
    if (!SafeInterfaceName(ifname) || s.stateDir.empty())
        return;
    // Both clients' files are tried because the choice may differ from the one used at start; a
    // missing file reads as empty and stops nothing.
    StopClient(PidFile(s, "dhclient", ifname));
    StopClient(PidFile(s, "udhcpc", ifname));
}

std::string DhcpServerFromLeases(std::string_view leases, std::string_view ifname,
                                 std::string_view address) {
    std::string found;
    std::size_t pos = 0;
    for (;;) {
        // Each qualifying lease later in the text overwrites found, so the last match wins.
        const std::size_t start = leases.find("lease {", pos);
        if (start == std::string_view::npos)
            break;
        if (start > 0 && !std::isspace(static_cast<unsigned char>(leases[start - 1]))) {
            pos = start + 1; // "lease6 {" or a word ending in "lease"
            continue;
        }
        // The first '}' after the header is taken as the end of the block; a header without one
        // ends the scan.
        const std::size_t end = leases.find('}', start);
        if (end == std::string_view::npos)
            break;
        std::string_view interface, fixed, server;
        // Adding 7 skips the "lease {" text itself.
        std::string_view body = leases.substr(start + 7, end - start - 7);
        while (!body.empty()) {
            // Splits on ';'. A final part with no ';' is still parsed, and then the body is empty.
            const std::size_t semicolon = body.find(';');
            const std::string_view statement = body.substr(0, semicolon);
            body = semicolon == std::string_view::npos ? std::string_view()
                                                       : body.substr(semicolon + 1);
            std::string_view rest = statement;
            const std::string_view first = NextWord(rest);
            const std::string_view second = NextWord(rest);
            const std::string_view third = NextWord(rest);
            if (first == "interface")
                interface = second;
            else if (first == "fixed-address")
                fixed = second;
            else if (first == "option" && second == "dhcp-server-identifier")
                server = third;
        }
        const bool quoted =
            interface.size() >= 2 && interface.front() == '"' && interface.back() == '"';
        in_addr check{};
        const std::string serverText(server);
        // Requires a quoted interface name equal to ifname, a fixed-address text that matches
        // exactly, and a server that inet_pton accepts as IPv4.
        if (quoted && interface.substr(1, interface.size() - 2) == ifname && fixed == address &&
            inet_pton(AF_INET, serverText.c_str(), &check) == 1)
            found = serverText;
        pos = end + 1;
    }
    return found;
}

std::string RecordedDhcpServer(const DhcpClientSettings& s, const std::string& ifname,
                               const std::string& address) {
    if (!SafeInterfaceName(ifname))
        return {};
    // The repair's own lease file goes first when stateDir is set, then the system's per-interface
    // file, then its shared one; the first file with a match wins.
    std::vector<std::string> files = {"/var/lib/dhcp/dhclient." + ifname + ".leases",
                                      "/var/lib/dhcp/dhclient.leases"};
    if (!s.stateDir.empty())
        files.insert(files.begin(), LeaseFile(s, ifname));
    for (const std::string& file : files) {
        // Each file is read up to 1 MiB, and a missing file reads as empty and matches nothing.
        const std::string server =
            DhcpServerFromLeases(ReadSmallFile(file, 1 << 20), ifname, address);
        if (!server.empty())
            return server;
    }
    return {};
}

} // namespace quvo::hostnet
