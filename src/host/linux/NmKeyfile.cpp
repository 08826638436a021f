#include "host/linux/NmKeyfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quvo {
namespace {

bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        int more = 0;
        unsigned char lo = 0x80, hi = 0xbf; // allowed range of the second byte
        if (c < 0x80) {
            ++p;
            continue;
        } else if (c >= 0xc2 && c <= 0xdf) {
            more = 1;
        } else if (c >= 0xe0 && c <= 0xef) {
            more = 2;
            if (c == 0xe0)
                lo = 0xa0;
            if (c == 0xed)
                hi = 0x9f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            more = 3;
            if (c == 0xf0)
                lo = 0x90;
            if (c == 0xf4)
                hi = 0x8f;
        } else {
            return false;
        }
        if (end - p <= more)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (int i = 2; i <= more; ++i)
            if (p[i] < 0x80 || p[i] > 0xbf)
                return false;
        p += more + 1;
    }
    return true;
}

// Decodes a key-file string value (escapes \s \n \t \r \\) into a field, cut to the field.
// A broken escape makes the whole value unreadable, as GLib has it: the field is left empty.
template <std::size_t N> void DecodeValue(std::string_view raw, FixedText<N>& out) {
    char buf[N];
    std::size_t n = 0;
    out.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\') {
            if (++i == raw.size())
                return;
            switch (raw[i]) {
            case 's':
                c = ' ';
                break;
            case 'n':
                c = '\n';
                break;
            case 't':
                c = '\t';
                break;
            case 'r':
                c = '\r';
                break;
            case '\\':
                c = '\\';
                break;
            default:
                return;
            }
        }
        if (n < N - 1)
            buf[n++] = c;
    }
    out.assign(std::string_view(buf, n));
}

enum class Group { Other, Pppoe, Vpn };

// The keys the wizard needs, collected while the file is read; the kind is known only at the
// end, because the groups may come in any order.
struct Collected {
    bool hasPppoe = false;
    bool hasVpn = false;
    FixedText<257> pppoeUser;
    FixedText<129> pppoeService;
    FixedText<257> vpnUser;
    FixedText<129> vpnGateway;
    FixedText<64> vpnServiceType; // longer texts are no known service type anyway
};

bool IsGroupName(std::string_view name) {
    if (name.empty())
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '[' || c == ']' || IsControl(c); });
}

// A key, possibly with a locale suffix ("name[fr]").
bool IsKeyName(std::string_view key) {
    if (key.empty() || key.front() == '[')
        return false;
    const auto open = key.find('[');
    std::string_view base = key.substr(0, open);
    if (std::any_of(base.begin(), base.end(), [](char c) { return c == ']' || IsControl(c); }))
        return false;
    if (open == std::string_view::npos)
        return true;
    std::string_view locale = key.substr(open + 1);
    return locale.size() >= 2 && locale.back() == ']' &&
           IsGroupName(locale.substr(0, locale.size() - 1));
}

// One line of the file; false when it breaks the format.
bool ParseLine(std::string_view line, Group& group, bool& inGroup, Collected& c) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    if (line.empty() || line.front() == '#')
        return true;
    if (line.front() == '[') {
        std::string_view rest = line.substr(1);
        const auto close = rest.find(']');
        if (close == std::string_view::npos)
            return false;
        std::string_view after = rest.substr(close + 1);
        if (!std::all_of(after.begin(), after.end(),
                         [](char ch) { return ch == ' ' || ch == '\t'; }))
            return false;
        std::string_view name = rest.substr(0, close);
        if (!IsGroupName(name))
            return false;
        inGroup = true;
        group = name == "pppoe" ? Group::Pppoe : name == "vpn" ? Group::Vpn : Group::Other;
        if (group == Group::Pppoe)
            c.hasPppoe = true;
        if (group == Group::Vpn)
            c.hasVpn = true;
        return true;
    }
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || !inGroup)
        return false;
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
        key.remove_suffix(1);
    if (!IsKeyName(key))
        return false;
    std::string_view value = line.substr(eq + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    // Only these values are ever decoded; every other one (passwords among them) is left as is.
    if (group == Group::Pppoe) {
        if (key == "username")
            DecodeValue(value, c.pppoeUser);
        else if (key == "service")
            DecodeValue(value, c.pppoeService);
    } else if (group == Group::Vpn) {
        if (key == "service-type")
            DecodeValue(value, c.vpnServiceType);
        else if (key == "user")
            DecodeValue(value, c.vpnUser);
        else if (key == "gateway")
            DecodeValue(value, c.vpnGateway);
    }
    return true;
}

// A heap buffer that is wiped before it is released: it holds a whole file, secrets included.
class WipedBuffer {
public:
    explicit WipedBuffer(std::size_t size) : data_(new (std::nothrow) char[size]), size_(size) {}
    ~WipedBuffer() {
        if (data_)
            explicit_bzero(data_.get(), size_);
    }
    WipedBuffer(const WipedBuffer&) = delete;
    WipedBuffer& operator=(const WipedBuffer&) = delete;
    char* data() { return data_.get(); }
    bool ok() const { return data_ != nullptr; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_;
};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

} // namespace

bool ParseKeyfile(std::string_view text, ProfileFacts& facts) {
    facts = ProfileFacts{};
    if (text.find('\0') != std::string_view::npos || !IsUtf8(text))
        return false;
    Collected c;
    Group group = Group::Other;
    bool inGroup = false;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!ParseLine(line, group, inGroup, c))
            return false;
    }
    if (c.hasPppoe) {
        facts.kind = ProfileKind::Pppoe;
        facts.userName = c.pppoeUser.view();
        facts.serviceOrServer = c.pppoeService.view();
    } else if (c.hasVpn) {
        facts.kind = VpnKindOf(c.vpnServiceType.c_str());
        if (facts.kind != ProfileKind::OtherVpn) {
            facts.userName = c.vpnUser.view();
            facts.serviceOrServer = c.vpnGateway.view();
        }
    }
    return true;
}

std::vector<std::string> ListKeyfiles(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* e = readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name.empty() || name.front() == '.' || name.back() == '~')
            continue;
        names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end()); // byte order: char_traits<char> compares as unsigned
    return names;
}

bool ReadKeyfile(const std::string& folder, std::string_view name, ProfileFacts& facts) {
    facts = ProfileFacts{};
    if (!IsPlainFileName(name))
        return false;
    const Fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return false;
    const std::string fileName(name);
    // Non-blocking, so that a FIFO put in the folder cannot hold the wizard at open.
    const Fd file(
        openat(dir.get(), fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        return false;
    struct stat st {};
    if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<std::size_t>(st.st_size) > kMaxKeyfileSize)
        return false;
    const auto size = static_cast<std::size_t>(st.st_size);
    WipedBuffer buffer(size + 1);
    if (!buffer.ok())
        return false;
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(file.get(), buffer.data() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return ParseKeyfile(std::string_view(buffer.data(), got), facts);
}

} // namespace quvo
