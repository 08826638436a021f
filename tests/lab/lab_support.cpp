/*
 * Implements the lab helpers. RunCommand runs external programs from the namespace the process
 * started in. Lab drives the quvo-lab script to build, query and tear down a lab. InNamespace
 * moves the calling thread into one of the lab's namespaces and back again. Each network client
 * first calls RefuseOutsideLab, which uses InLabNamespace to compare the thread's network
 * namespace with the entries under /run/netns, so nothing is sent from the start namespace. The
 * file-scope gOriginalNetns descriptor is the shared state every path returns to; it is opened
 * during static initialisation, before a test can move a thread.
 */
#include "lab_support.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace labtest {

namespace {

// The namespace the process started in, kept open so that every thread can return to it.
int OriginalNetns() {
    // Opened once, on the first call. O_CLOEXEC keeps it out of programs started by RunCommand. A
    // failed open leaves -1, which makes InLabNamespace's fstat fail and report false.
    static const int fd = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    return fd;
}
// Taken at start-up, before any test can move a thread.
const int gOriginalNetns = OriginalNetns();

// The lab's services outlive the script that started them. Where init does not reap orphans
// they would stay as zombies, so this process adopts them and RunCommand reaps them.
const bool gSubreaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;

// Namespace files are compared by device and inode, because different paths can name the same
// namespace.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Returns true when the caller must stop. Outside a lab it records a non-fatal test failure whose
// text contains "refusing", which the guard test matches, and the client then returns its default
// result.
bool RefuseOutsideLab(const char* what) {
    if (InLabNamespace()) {
        return false;
    }
    ADD_FAILURE() << what << ": refusing to send outside a lab network namespace";
    return true;
}

using Clock = std::chrono::steady_clock;

// Clamped at zero because poll treats a negative timeout as waiting forever. A deadline already
// passed therefore makes poll return at once.
int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Restricts the socket to one interface, so a broadcast leaves by that device and not by whatever
// the routing table picks. On failure errno is left set for the caller's message.
bool BindToDevice(int fd, const std::string& device) {
    return setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(),
                      static_cast<socklen_t>(device.size())) == 0;
}

// Only meaningful after a send or connect has bound the socket to a port the kernel picked.
std::uint16_t LocalPort(int fd) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    return ntohs(local.sin_port);
}

// Internet checksum: sums big-endian 16-bit words, pads an odd last byte with a zero low byte,
// folds the carries back in and inverts. For bytes 01 02 03 the sum is 0x0102 + 0x0300 = 0x0402,
// and the result is 0xFBFD.
std::uint16_t Checksum(const unsigned char* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    }
    if (size % 2 != 0) {
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    }
    // Folding repeats because adding the carry can carry again: 0x1FFFF becomes 0x10000, then
    // 0x0001.
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

// Labs left behind by a test process that died (their names carry its pid) are removed, so
// that crashes do not pile namespaces up.
void RemoveOrphanLabs() {
    // Without the state directory no lab was built here, so there is nothing to clean.
    DIR* dir = opendir("/run/quvo-lab");
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> orphans;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Only names shaped like Lab's are considered: "qt", the pid's digits, then at least one
        // more character.
        if (name.size() < 4 || name.compare(0, 2, "qt") != 0) {
            continue;
        }
        // 2 means no digit follows "qt"; npos means nothing follows the digits. For "qt1234a"
        // digits is 6 and the pid is 1234.
        const std::size_t digits = name.find_first_not_of("0123456789", 2);
        if (digits == 2 || digits == std::string::npos) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(name.substr(2, digits - 2)));
        // ESRCH means no such process. A process that exists but cannot be signalled gives EPERM
        // instead, and its lab is kept.
        if (kill(pid, 0) != 0 && errno == ESRCH) {
            orphans.push_back(name);
        }
    }
    // Names are collected first, so the directory stream is closed before the script runs for each
    // orphan.
    closedir(dir);
    for (const std::string& name : orphans) {
        RunCommand({QUVO_LAB_SCRIPT, "down", name});
    }
}

} // namespace

// Forks, points the child's stdout and stderr at one pipe, and execs argv[0] through PATH. The
// parent reads until end of file, then waits. A failed exec shows as status 127; death by a signal
// shows as -1.
CommandResult RunCommand(const std::vector<std::string>& argv) {
    CommandResult result;
    int pipeFds[2];
    // O_CLOEXEC keeps both raw pipe ends out of the exec'd program. dup2 clears the flag on the
    // copies in stdout and stderr, so only those copies survive the exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.output = "pipe failed";
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // setns affects only the calling thread, and the forked child has just one. The script
        // therefore runs in the start namespace even while the test's thread is inside a lab.
        setns(gOriginalNetns, CLONE_NEWNET);
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        // stdin comes from /dev/null, so a program that reads input gets end of file at once.
        const int devNull = ::open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    ::close(pipeFds[1]);
    // The parent closed its write end above, so read sees end of file once every process holding a
    // copy of the write end has closed it.
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        // A read interrupted by a signal is retried; any other error ends the capture like end of
        // file.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // Retries until the child's status is collected. A status left at 0 is never used for a
    // running child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // As subreaper this process adopts orphaned services. Those that have already exited are
    // reaped here without blocking; ones still running are reaped by a later call.
    while (gSubreaper && waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return result;
}

bool IsRoot() {
    return geteuid() == 0;
}

// Two checks must pass. The thread's namespace must differ from the start one, and it must be the
// same file as a quvo- entry under /run/netns, so an unrelated namespace does not count.
// /proc/thread-self is used because namespaces belong to threads.
bool InLabNamespace() {
    struct stat current {};
    struct stat original {};
    if (stat("/proc/thread-self/ns/net", &current) != 0 || fstat(gOriginalNetns, &original) != 0 ||
        SameFile(current, original)) {
        return false;
    }
    // Without /run/netns there are no named namespaces, so the thread cannot be in a lab one.
    DIR* dir = opendir("/run/netns");
    if (dir == nullptr) {
        return false;
    }
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat candidate {};
        if (name.compare(0, 5, "quvo-") == 0 &&
            stat(("/run/netns/" + name).c_str(), &candidate) == 0 && SameFile(current, candidate)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Removes orphaned labs first, then names this lab and runs "up". On success the script's
// key=value output lines fill info_. On failure error_ holds the output and ok_ stays false.
Lab::Lab(const std::vector<std::string>& upArgs) {
    static int counter = 0;
    RemoveOrphanLabs();
    // The letter cycles from a to z within a process, so the 27th lab gets 'a' again. With pid
    // 1234 the first lab is "qt1234a".
    name_ = "qt" + std::to_string(getpid()) + static_cast<char>('a' + counter++ % 26);
    std::vector<std::string> argv = {QUVO_LAB_SCRIPT, "up", name_, "--routersim", QUVO_ROUTERSIM};
    argv.insert(argv.end(), upArgs.begin(), upArgs.end());
    const CommandResult result = RunCommand(argv);
    if (result.status != 0) {
        error_ = "quvo-lab up failed:\n" + result.output;
        return;
    }
    std::istringstream lines(result.output);
    std::string line;
    // Lines without '=' are skipped. The split is at the first '=', so values may contain '='. A
    // repeated key keeps its last value.
    while (std::getline(lines, line)) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) {
            info_[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    ok_ = true;
}

Lab::~Lab() {
    // The simulator is stopped only when the lab came up and its state info file still exists,
    // since a test may already have run "down". "down" itself runs in every case, including after
    // a failed "up".
    if (ok_ && access((Info("state") + "/info").c_str(), F_OK) == 0) {
        // The simulator must end cleanly: a sanitizer report or a crash shows as its status.
        const CommandResult stop = Script("sim", {"stop"});
        EXPECT_EQ(stop.status, 0) << "the simulator did not end cleanly:\n" << stop.output;
    }
    RunCommand({QUVO_LAB_SCRIPT, "down", name_});
}

// A missing key gives an empty string rather than an error.
std::string Lab::Info(const std::string& key) const {
    const auto it = info_.find(key);
    return it == info_.end() ? std::string{} : it->second;
}

CommandResult Lab::Script(const std::string& command, const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {QUVO_LAB_SCRIPT, command, name_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv);
}

// "--" ends the script's own options, so args reach the simulator unchanged. Failure is both
// recorded as a non-fatal test failure and returned.
bool Lab::StartSim(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"start", "--"};
    all.insert(all.end(), args.begin(), args.end());
    const CommandResult result = Script("sim", all);
    if (result.status != 0) {
        ADD_FAILURE() << "starting the simulator failed:\n" << result.output;
    }
    return result.status == 0;
}

// The namespace file is named as in Lab::Namespace, e.g. /run/netns/quvo-qt1234a-pc, and only the
// calling thread moves. If open or setns fails, ok_ stays false and the thread stays where it was.
InNamespace::InNamespace(const Lab& lab, std::string_view which) {
    const std::string path = "/run/netns/" + lab.Namespace(which);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The descriptor can be closed right after setns; the thread stays in the namespace.
    ok_ = setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
}

// Returns to the start namespace, not to wherever the thread was before. An inner InNamespace
// therefore does not restore an outer one.
InNamespace::~InNamespace() {
    if (ok_) {
        setns(gOriginalNetns, CLONE_NEWNET);
    }
}

// Sends, then polls once. Only the first datagram within waitMs counts, and anything past 2048
// bytes of it is cut off.
Datagram BroadcastAndWait(std::string_view payload, std::uint16_t port, const std::string& device,
                          int waitMs) {
    Datagram result;
    if (RefuseOutsideLab("broadcast")) {
        return result;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ADD_FAILURE() << "socket: " << std::strerror(errno);
        return result;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    if (!BindToDevice(fd, device)) {
        ADD_FAILURE() << "SO_BINDTODEVICE " << device << ": " << std::strerror(errno);
        ::close(fd);
        return result;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    if (sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) < 0) {
        ADD_FAILURE() << "sendto: " << std::strerror(errno);
        ::close(fd);
        return result;
    }
    // Read after sendto, which bound the socket to an ephemeral port; a reply must come to that
    // port.
    result.localPort = LocalPort(fd);
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, waitMs) == 1) {
        char buffer[2048];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n =
            recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        // A zero-length datagram also counts as received.
        if (n >= 0) {
            result.received = true;
            result.payload.assign(buffer, static_cast<std::size_t>(n));
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            result.from = text;
            result.fromPort = ntohs(from.sin_port);
        }
    }
    ::close(fd);
    return result;
}

// Fire and forget. address must be a dotted IPv4 string. Broadcast is enabled, so a broadcast
// address works too.
bool SendDatagram(std::string_view payload, const std::string& address, std::uint16_t port,
                  const std::string& device) {
    if (RefuseOutsideLab("datagram")) {
        return false;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    const bool ok =
        BindToDevice(fd, device) && sendto(fd, payload.data(), payload.size(), 0,
                                           reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0;
    ::close(fd);
    return ok;
}

// The listener is bound before the probe goes out, so an early reply is not missed. Any readable
// datagram counts; it is neither read nor checked. Port 68 is below 1024, so binding it needs
// privileges.
bool DhcpProbeAnswered(const std::string& device, int waitMs) {
    if (RefuseOutsideLab("DHCP probe")) {
        return false;
    }
    const int listener = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(68);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ADD_FAILURE() << "bind 68: " << std::strerror(errno);
        close(listener);
        return false;
    }
    // 300 zero bytes, with the fixed header bytes at the start and the options area from offset
    // 236.
    std::string discover(300, '\0');
    const unsigned char head[] = {1, 1, 6, 0, 0x02, 0x93, 0x02, 0x93};
    std::memcpy(discover.data(), head, sizeof head);
    const unsigned char options[] = {99, 130, 83, 99, 53, 1, 1, 255};
    std::memcpy(discover.data() + 236, options, sizeof options);
    const bool sent = SendDatagram(discover, "255.255.255.255", 67, device);
    pollfd entry{listener, POLLIN, 0};
    const bool answered = sent && poll(&entry, 1, waitMs) == 1;
    close(listener);
    return answered;
}

// The non-blocking connect is bounded by connectMs. Sending and reading then share one deadline of
// readMs, counted from the end of the connect. If sending fails or times out, whatever has arrived
// is still read.
HttpResult HttpExchange(const std::string& host, std::uint16_t port, std::string_view request,
                        int connectMs, int readMs, std::size_t splitAt, int pauseMs) {
    HttpResult result;
    if (RefuseOutsideLab("http")) {
        return result;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ADD_FAILURE() << "socket: " << std::strerror(errno);
        return result;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &to.sin_addr);
    // EINPROGRESS is the normal answer for a non-blocking connect; any other error ends the
    // exchange with connected false.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
        errno != EINPROGRESS) {
        ::close(fd);
        return result;
    }
    pollfd entry{fd, POLLOUT, 0};
    int error = 0;
    socklen_t errorSize = sizeof error;
    // Writable means the connect has finished, and SO_ERROR tells success from refusal.
    if (poll(&entry, 1, connectMs) != 1 ||
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorSize) != 0 || error != 0) {
        ::close(fd);
        return result;
    }
    result.connected = true;
    result.localPort = LocalPort(fd);

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(readMs);
    std::size_t sent = 0;
    while (sent < request.size()) {
        // A 10-byte request with splitAt 4 sends bytes 0 to 3, sleeps pauseMs once sent reaches 4,
        // then sends the other 6. If splitAt is 0, the pause comes before the first byte. If it is
        // npos or not below the size, sent never equals it and there is no pause.
        if (sent == splitAt) {
            usleep(static_cast<useconds_t>(pauseMs) * 1000);
        }
        const std::size_t piece =
            sent < splitAt && splitAt < request.size() ? splitAt - sent : request.size() - sent;
        // MSG_NOSIGNAL turns a write to a reset connection into an error return instead of a
        // SIGPIPE that would kill the test.
        const ssize_t n = send(fd, request.data() + sent, piece, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            entry = {fd, POLLOUT, 0};
            if (poll(&entry, 1, RemainingMs(deadline)) == 1) {
                continue;
            }
        }
        break;
    }
    // Timing starts only after sending, so ms measures just the wait for the answer.
    const Clock::time_point start = Clock::now();
    for (;;) {
        entry = {fd, POLLIN, 0};
        // A timeout or poll error ends reading. A hangup or error event still goes to recv, which
        // then returns 0 or -1 and marks closedByPeer.
        if (poll(&entry, 1, RemainingMs(deadline)) != 1) {
            break;
        }
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            result.bytes.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        result.closedByPeer = true; // an orderly close or a reset
        break;
    }
    result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ::close(fd);
    return result;
}

// Base64 with padding. Each full 3-byte group gives four characters. One leftover byte gives two
// characters and "==", two leftover bytes give three and "=". For "Ma", 0x4D6100 splits into 19,
// 22 and 4, giving "TWE=".
std::string Base64(std::string_view text) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const unsigned group = static_cast<unsigned char>(text[i]) << 16 |
                               static_cast<unsigned char>(text[i + 1]) << 8 |
                               static_cast<unsigned char>(text[i + 2]);
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += kAlphabet[group >> 6 & 63];
        out += kAlphabet[group & 63];
    }
    if (i + 1 == text.size()) {
        const unsigned group = static_cast<unsigned char>(text[i]) << 16;
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += "==";
    } else if (i + 2 == text.size()) {
        const unsigned group = static_cast<unsigned char>(text[i]) << 16 |
                               static_cast<unsigned char>(text[i + 1]) << 8;
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += kAlphabet[group >> 6 & 63];
        out += '=';
    }
    return out;
}

// The user name is always admin, so password "x" sends Base64 of "admin:x".
std::string WizardRequest(std::string_view path, std::string_view password) {
    return "GET " + std::string(path) + " HTTP/1.0\r\nAuthorization: Basic " +
           Base64("admin:" + std::string(password)) + "\r\nConnection:Close\r\n\r\n";
}

// Uses a raw ICMP socket, which needs root or the raw-socket capability. The 24-byte echo request
// carries type 8, the low 16 bits of the pid as id, and a per-call sequence.
bool Ping(const std::string& address, int waitMs) {
    if (RefuseOutsideLab("ping")) {
        return false;
    }
    const int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        ADD_FAILURE() << "raw socket: " << std::strerror(errno);
        return false;
    }
    // Static, so every call in the process uses a new sequence and a late reply to an earlier ping
    // is not taken for this one.
    static std::uint16_t sequence = 0;
    const std::uint16_t id = static_cast<std::uint16_t>(getpid());
    const std::uint16_t seq = ++sequence;
    unsigned char packet[8 + 16] = {8,
                                    0,
                                    0,
                                    0,
                                    static_cast<unsigned char>(id >> 8),
                                    static_cast<unsigned char>(id & 0xFF),
                                    static_cast<unsigned char>(seq >> 8),
                                    static_cast<unsigned char>(seq & 0xFF)};
    std::memcpy(packet + 8, "quvo-lab-test-16", 16);
    // The checksum is taken over the whole packet while its field is still zero, then stored
    // big-endian at bytes 2 and 3.
    const std::uint16_t sum = Checksum(packet, sizeof packet);
    packet[2] = static_cast<unsigned char>(sum >> 8);
    packet[3] = static_cast<unsigned char>(sum & 0xFF);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    if (sendto(fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) <
        0) {
        ::close(fd);
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    bool answered = false;
    // A raw ICMP socket sees every ICMP packet in the namespace, including other replies. Packets
    // are skipped until the matching reply arrives or the deadline passes.
    while (!answered) {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, RemainingMs(deadline)) != 1) {
            break;
        }
        unsigned char buffer[1500];
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n =
            recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        // Raw reads start with the IP header, and 20 bytes is its minimum size.
        if (n < 20) {
            continue;
        }
        // The low nibble gives the header length in 32-bit words: a first byte of 0x45 means 20
        // bytes, so the ICMP part starts at offset 20.
        const std::size_t header = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
        if (static_cast<std::size_t>(n) < header + 8) {
            continue;
        }
        const unsigned char* icmp = buffer + header;
        // Type 0 is echo reply, and the id, sequence and sender must all match this request.
        answered = icmp[0] == 0 && (icmp[4] << 8 | icmp[5]) == id &&
                   (icmp[6] << 8 | icmp[7]) == seq && from.sin_addr.s_addr == to.sin_addr.s_addr;
    }
    ::close(fd);
    return answered;
}

bool ReadRequestLog(const std::string& path, std::vector<LogRecord>& records) {
    records.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ADD_FAILURE() << "cannot open the request log " << path;
        return false;
    }
    const std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::size_t pos = 0;
    while (pos < all.size()) {
        const std::size_t end = all.find('\n', pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << "request log: header line without end at " << pos;
            return false;
        }
        std::istringstream header(all.substr(pos, end - pos));
        LogRecord record;
        std::string peer;
        std::size_t length = 0;
        if (!(header >> record.time >> record.kind >> peer >> length)) {
            ADD_FAILURE() << "request log: bad header '" << all.substr(pos, end - pos) << "'";
            return false;
        }
        // Split at the last colon, so the port is whatever follows it.
        const std::size_t colon = peer.rfind(':');
        record.address = peer.substr(0, colon);
        record.port = static_cast<unsigned>(std::stoul(peer.substr(colon + 1)));
        // The length must fit and be followed by '\n'. Because the body is taken by count, bytes
        // containing newlines are kept whole; the next header starts after that '\n'.
        if (end + 1 + length + 1 > all.size() || all[end + 1 + length] != '\n') {
            ADD_FAILURE() << "request log: record of " << length << " bytes is cut or unterminated";
            return false;
        }
        record.bytes = all.substr(end + 1, length);
        records.push_back(record);
        pos = end + 1 + length + 1;
    }
    return true;
}

// Wall-clock seconds since the epoch, with a nanosecond fraction. Unlike the steady clock used for
// timeouts, this clock can jump.
double WallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// With page "Name: abc<BR>" and marker "Name: ", at is 0 and end is 9, so value becomes the 3
// characters "abc".
bool ValueBeforeBr(const std::string& page, std::string_view marker, std::string& value) {
    value.clear();
    const std::size_t at = page.find(marker);
    if (at == std::string::npos) {
        return false;
    }
    const std::size_t end = page.find("<BR>", at);
    if (end == std::string::npos) {
        return false;
    }
    value = page.substr(at + marker.size(), end - at - marker.size());
    return true;
}

// Returns an empty result, with the reason on stderr, when not root, when the lab cannot be built,
// or when entering its PC namespace fails. In those cases the local objects are destroyed on
// return, so the lab is torn down.
LabPc EnterNewLab(const char* who, const std::vector<std::string>& upArgs) {
    LabPc result;
    if (!IsRoot()) {
        std::fprintf(stderr, "%s builds a network lab and needs root\n", who);
        return result;
    }
    auto lab = std::make_unique<Lab>(upArgs);
    if (!lab->ok()) {
        std::fprintf(stderr, "lab: %s\n", lab->error().c_str());
        return result;
    }
    auto pc = std::make_unique<InNamespace>(*lab, "pc");
    // InLabNamespace confirms the move, since the clients' guard depends on that same check.
    if (!pc->ok() || !InLabNamespace()) {
        std::fprintf(stderr, "could not enter the lab's PC namespace\n");
        return result;
    }
    // LabPc declares lab before pc, so pc is destroyed first. The thread leaves the namespace
    // before the lab is torn down.
    result.lab = std::move(lab);
    result.pc = std::move(pc);
    return result;
}

} // namespace labtest
