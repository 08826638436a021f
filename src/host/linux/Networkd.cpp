/*
 * Makes systemd-networkd give an interface its IPv4 address by DHCP by writing a .network file
 * whose name sorts before the file networkd currently uses for it, and takes that back. Manages
 * confirms over D-Bus that networkd runs and manages the link with the index netlink reports, and
 * stores that index and the current file's path, both of which SetAutomaticIpv4 needs.
 * SetAutomaticIpv4 reads the current file, derives a DHCP version with DhcpNetworkFile and writes
 * it whole, after keeping any earlier file of the same name. Apply makes networkd reload its files
 * and reconfigure the link. Undo restores or removes the file and applies again.
 */
#include "host/linux/Networkd.h"

#include "host/linux/DbusCall.h"
#include "host/linux/Netlink.h"

#include <QDBusObjectPath>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quvo::hostnet {
namespace {

const QString kService = QStringLiteral("org.freedesktop.network1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/network1");
const QString kManager = QStringLiteral("org.freedesktop.network1.Manager");
const QString kLink = QStringLiteral("org.freedesktop.network1.Link");
constexpr const char* kSystemDir = "/etc/systemd/network";

// Carriage returns are stripped from the end as well, so files with CRLF line endings parse like
// the others.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// "Key=Value" split; the key is empty for anything else.
std::pair<std::string_view, std::string_view> KeyValue(std::string_view line) {
    const std::string_view t = Trim(line);
    const std::size_t eq = t.find('=');
    if (t.empty() || t.front() == '#' || t.front() == ';' || eq == std::string_view::npos)
        return {};
    return {Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

// A section's lines include its own header line as the first entry, which DhcpNetworkFile relies
// on when placing DHCP= right after it.
struct Section {
    std::string name; // empty before the first header
    std::vector<std::string> lines;
};

bool IsIpv4(std::string_view address) {
    // The test is only that a colon is absent; every IPv6 address contains one.
    return !address.empty() && address.find(':') == std::string_view::npos;
}

// The IPv6 entries of a space-separated list (DNS=); the IPv4 ones are fixed settings the
// repair clears.
std::string Ipv6Only(std::string_view list) {
    std::string kept;
    std::istringstream words{std::string(list)};
    for (std::string word; words >> word;)
        if (!IsIpv4(word))
            kept += (kept.empty() ? "" : " ") + word;
    return kept;
}

bool IsIpv4Address(const Section& s) {
    // The first Address= key decides; an [Address] section without one is not treated as IPv4 and
    // is kept.
    for (const std::string& line : s.lines)
        if (const auto [key, value] = KeyValue(line); key == "Address")
            return IsIpv4(value);
    return false;
}

bool IsIpv4DefaultRoute(const Section& s) {
    bool gateway = false;
    std::string_view destination;
    for (const std::string& line : s.lines) {
        const auto [key, value] = KeyValue(line);
        if (key == "Gateway")
            gateway = IsIpv4(value);
        else if (key == "Destination")
            destination = value;
    }
    return gateway && (destination.empty() || destination == "0.0.0.0/0");
}

std::string ReadAll(const std::string& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    // found tells a missing or unreadable file apart from an empty one; the text is empty when it
    // is false.
    found = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the file whole or not at all.
bool WriteAtomically(const std::string& path, const std::string& text) {
    // The temporary file sits in the same folder, so rename replaces the target in one step. A
    // failed write or rename removes the temporary file and leaves any existing file untouched.
    const std::string temporary = path + ".quvo-new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    ::chmod(temporary.c_str(), 0644);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// For example, "eth0" gives "00-quvo-setup-eth0.network"; SetAutomaticIpv4 compares this name with
// the current file's name.
std::string RepairNetworkFileName(std::string_view interfaceName) {
    return "00-quvo-setup-" + std::string(interfaceName) + ".network";
}

std::string DhcpNetworkFile(std::string_view original, std::string_view interfaceName) {
    // Slot 0 collects the lines that come before any header. Each header starts a new section, and
    // the header line itself goes into that section.
    std::vector<Section> sections(1);
    std::istringstream in{std::string(original)};
    for (std::string line; std::getline(in, line);) {
        const std::string_view t = Trim(line);
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']')
            sections.push_back({std::string(t.substr(1, t.size() - 2)), {}});
        sections.back().lines.push_back(line);
    }
    std::string dhcp = "ipv4";
    bool network = false;
    std::string out = "# Written by Quvo Setup: " + std::string(interfaceName) +
                      " takes its IPv4 address by DHCP. Remove this file to go back.\n";
    for (Section& s : sections) {
        // IPv4 [Address] sections and IPv4 default [Route] sections are dropped whole.
        if ((s.name == "Address" && IsIpv4Address(s)) ||
            (s.name == "Route" && IsIpv4DefaultRoute(s)))
            continue;
        // Every [Match] section is replaced by a match on this interface name alone.
        if (s.name == "Match") {
            out += "[Match]\nName=" + std::string(interfaceName) + "\n\n";
            continue;
        }
        std::string kept;
        for (const std::string& line : s.lines) {
            const auto [key, value] = KeyValue(line);
            if (s.name == "Network" && key == "DHCP") {
                // Any DHCP= value that enabled IPv6 becomes DHCP=yes, so IPv6 DHCP keeps running;
                // otherwise the value stays "ipv4". For example, DHCP=ipv6 gives DHCP=yes, and no
                // DHCP= line gives DHCP=ipv4.
                if (value == "yes" || value == "ipv6" || value == "both")
                    dhcp = "yes";
                continue;
            }
            if (s.name == "Network" && (key == "Address" || key == "Gateway") && IsIpv4(value))
                continue;
            if (s.name == "Network" && key == "DNS") {
                const std::string ipv6 = Ipv6Only(value);
                if (!ipv6.empty())
                    kept += "DNS=" + ipv6 + "\n";
                continue;
            }
            if (line.rfind("# Written by Quvo Setup", 0) == 0)
                continue; // the note of an earlier repair; a new one heads the file
            kept += line + "\n";
        }
        if (s.name == "Network") {
            network = true;
            // Placed right after the header.
            const std::size_t header = kept.find('\n');
            kept.insert(header + 1, "DHCP=@DHCP@\n");
        }
        out += kept;
    }
    // Without a [Network] section one is appended, so the result always carries a DHCP= line.
    if (!network)
        out += "\n[Network]\nDHCP=@DHCP@\n";
    // A placeholder is used because the value is known only after every section has been read,
    // including a DHCP= line after the place where it was inserted.
    for (std::size_t mark; (mark = out.find("@DHCP@")) != std::string::npos;)
        out.replace(mark, 6, dhcp);
    return out;
}

NetworkdClient::NetworkdClient(QDBusConnection bus, int timeoutMs)
    : bus_(std::move(bus)), timeoutMs_(timeoutMs) {
    const char* dir = std::getenv("QUVO_NETWORKD_DIR");
    // Only an absolute path from the environment is accepted; anything else falls back to
    // /etc/systemd/network.
    dir_ = dir != nullptr && dir[0] == '/' ? dir : kSystemDir;
}

QDBusMessage NetworkdClient::Call(const QString& path, const QString& interface,
                                  const QString& method, const QList<QVariant>& args) const {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
    call.setArguments(args);
    return CallPumping(bus_, call, timeoutMs_);
}

// networkd reports paths under /etc/systemd/network, and these are mapped into dir_. For example,
// "/etc/systemd/network/10-eth.network" with dir_ "/tmp/n" becomes "/tmp/n/10-eth.network". Paths
// in other folders are read as they are.
std::string NetworkdClient::LocalPath(const std::string& networkdPath) const {
    const std::string system = std::string(kSystemDir) + "/";
    if (networkdPath.compare(0, system.size(), system) == 0)
        return dir_ + "/" + networkdPath.substr(system.size());
    return networkdPath;
}

Management NetworkdClient::Manages(const std::string& interfaceName) {
    const std::optional<bool> running = ServiceRunning(bus_, kService, timeoutMs_);
    if (!running)
        return Management::Unknown;
    if (!*running)
        return Management::None;
    const int index = InterfaceIndex(interfaceName);
    if (index == 0)
        return Management::None;
    const QDBusMessage reply = Call(kManagerPath, kManager, QStringLiteral("GetLinkByName"),
                                    {QString::fromStdString(interfaceName)});
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QLatin1String("org.freedesktop.network1.NoSuchLink"))
        return Management::None;
    // GetLinkByName replies with the link's index and its object path, so exactly two arguments
    // are expected.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return Management::Unknown;
    // Another namespace's networkd knows other links, which may carry the same name.
    if (reply.arguments()[0].toInt() != index)
        return Management::None;
    link_ = reply.arguments()[1].value<QDBusObjectPath>().path();
    const QVariant state = GetProperty(bus_, kService, link_, kLink,
                                       QStringLiteral("AdministrativeState"), timeoutMs_);
    if (!state.isValid())
        return Management::Unknown;
    // An "unmanaged" administrative state means networkd knows the link but leaves it alone, so
    // the answer is None.
    if (state.toString() == QLatin1String("unmanaged"))
        return Management::None;
    const QDBusMessage described = Call(link_, kLink, QStringLiteral("Describe"));
    if (described.type() != QDBusMessage::ReplyMessage || described.arguments().isEmpty())
        return Management::Unknown;
    const QJsonObject facts =
        QJsonDocument::fromJson(described.arguments().constFirst().toString().toUtf8()).object();
    // A missing NetworkFile key, or a reply that is not a JSON object, leaves current_ empty.
    // SetAutomaticIpv4 then starts from an empty file.
    current_ = facts.value(QStringLiteral("NetworkFile")).toString().toStdString();
    // index_ is set only on the path that returns Managed, and SetAutomaticIpv4 refuses to run
    // while it is 0.
    index_ = index;
    return Management::Managed;
}

bool NetworkdClient::SetAutomaticIpv4(const std::string& interfaceName) {
    written_ = false;
    previous_.reset();
    const std::string name = RepairNetworkFileName(interfaceName);
    // The repair's file must come first, and the folder must be ours to write.
    if (index_ == 0 || (!current_.empty() && BaseName(current_) < name) ||
        ::access(dir_.c_str(), W_OK) != 0)
        return false;
    // For example, "10-eth0.network" sorts after "00-quvo-setup-eth0.network" and is accepted,
    // while "00-a.network" sorts before it and is refused. A current file that is the repair's own
    // is equal, not smaller, so it is accepted and read as the original.
    std::string original;
    if (!current_.empty()) {
        bool found = false;
        original = ReadAll(LocalPath(current_), found);
        if (!found)
            return false;
    }
    const std::string path = dir_ + "/" + name;
    bool existed = false;
    std::string before = ReadAll(path, existed);
    // An earlier file with the same name is kept, so Undo writes it back instead of deleting the
    // file.
    if (existed)
        previous_ = std::move(before);
    if (!WriteAtomically(path, DhcpNetworkFile(original, interfaceName)))
        return false;
    written_ = true;
    return true;
}

bool NetworkdClient::Apply(const std::string&) {
    // Reload makes networkd reread its files before the link is reconfigured with them;
    // ReconfigureLink is not sent when Reload fails.
    return Call(kManagerPath, kManager, QStringLiteral("Reload")).type() ==
               QDBusMessage::ReplyMessage &&
           Call(kManagerPath, kManager, QStringLiteral("ReconfigureLink"), {index_}).type() ==
               QDBusMessage::ReplyMessage;
}

bool NetworkdClient::Undo(const std::string& interfaceName) {
    if (!written_)
        return true;
    const std::string path = dir_ + "/" + RepairNetworkFileName(interfaceName);
    // Apply runs even when putting the file back failed, and the result is false when either step
    // fails. written_ is cleared first, so a repeated Undo returns true without doing anything.
    const bool back = previous_ ? WriteAtomically(path, *previous_) : ::unlink(path.c_str()) == 0;
    written_ = false;
    return Apply(interfaceName) && back;
}

} // namespace quvo::hostnet
