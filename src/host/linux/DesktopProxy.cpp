#include "host/linux/DesktopProxy.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace quvo {
namespace {

constexpr int kGsettingsTimeoutMs = 3000;
constexpr const char* kProxySchema = "org.gnome.system.proxy";

// Appends a code point as UTF-8.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        cp = 0xfffd;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// A string as GVariant's text form prints it: in single or double quotes, with backslash
// escapes. False when the text is not such a string.
bool ParseGVariantString(std::string_view text, std::string& out) {
    out.clear();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') ||
        text.back() != text.front())
        return false;
    const char quote = text.front();
    text = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == quote)
            return false; // a closing quote inside: more than one string
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == text.size())
            return false;
        const char e = text[i];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'f':
            out += '\f';
            break;
        case 'v':
            out += '\v';
            break;
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'u':
        case 'U': {
            const std::size_t digits = e == 'u' ? 4 : 8;
            if (text.size() - i - 1 < digits)
                return false;
            std::uint32_t cp = 0;
            const char* first = text.data() + i + 1;
            const auto [end, ec] = std::from_chars(first, first + digits, cp, 16);
            if (ec != std::errc() || end != first + digits)
                return false;
            AppendUtf8(out, cp);
            i += digits;
            break;
        }
        default:
            out += e;
            break; // \\, \', \" and any other character stand for themselves
        }
    }
    return true;
}

// "gsettings get SCHEMA KEY" run as a program with its arguments (no shell); its output, or
// nothing when it cannot run, fails or takes too long.
std::optional<std::string> GsettingsGet(const QString& program, const QString& schema,
                                        const char* key) {
    QProcess p;
    p.setProgram(program);
    p.setArguments({QStringLiteral("get"), schema, QString::fromLatin1(key)});
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QIODevice::ReadOnly);
    if (!p.waitForFinished(kGsettingsTimeoutMs)) {
        p.kill();
        p.waitForFinished(kGsettingsTimeoutMs);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput().toStdString();
}

std::optional<std::string> GsettingsString(const QString& program, const QString& schema,
                                           const char* key) {
    const auto text = GsettingsGet(program, schema, key);
    std::string value;
    if (!text || !ParseGVariantString(*text, value))
        return std::nullopt;
    return value;
}

// A port as gsettings prints an integer; 0 when it is not one in 1..65535.
int GsettingsPort(const QString& program, const QString& schema) {
    auto text = GsettingsGet(program, schema, "port");
    if (!text)
        return 0;
    while (!text->empty() && (text->back() == '\n' || text->back() == ' '))
        text->pop_back();
    int port = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), port);
    if (ec != std::errc() || end != text->data() + text->size() || port < 1 || port > 65535)
        return 0;
    return port;
}

} // namespace

bool ReadGnomeManualProxy(std::string& server) {
    server.clear();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return false;
    const QString schema = QString::fromLatin1(kProxySchema);
    const auto mode = GsettingsString(program, schema, "mode");
    if (!mode || *mode != "manual")
        return false;
    for (const char* protocol : {"http", "https", "ftp", "socks"}) {
        const QString sub = schema + QLatin1Char('.') + QLatin1String(protocol);
        const auto host = GsettingsString(program, sub, "host");
        if (!host || host->empty())
            continue;
        if (!server.empty())
            server += ';';
        server += protocol;
        server += '=';
        server += *host;
        if (const int port = GsettingsPort(program, sub); port != 0)
            server += ':' + std::to_string(port);
    }
    return true;
}

namespace {

// True when the text reads as a server: a host name or IPv4 address, or an IPv6 address in
// brackets, optionally followed by ":" and a port of digits. A second ":" outside brackets,
// or a bracket anywhere but around the start, makes it no server ("user:pa:12", "u:p]1").
bool LooksLikeHostPort(std::string_view text) {
    std::string_view rest = text;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos)
            return false;
        rest = text.substr(close + 1);
        if (rest.empty())
            return true;
        if (rest.front() != ':')
            return false;
    } else if (text.find_first_of("[]") != std::string_view::npos) {
        return false;
    }
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos)
        return true;
    const std::string_view port = rest.substr(colon + 1);
    return !port.empty() && port.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

std::string ProxyHostPort(std::string_view url) {
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    // The server part ends at the first "/", "?" or "#"; an "@" in the path, query or
    // fragment is not user information.
    std::string_view authority = url.substr(0, url.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    } else if (const auto lastAt = url.rfind('@');
               lastAt != std::string_view::npos && !LooksLikeHostPort(authority)) {
        // What stands before the first "/", "?" or "#" is no server, so that character is
        // part of an unencoded password ("user:pa/ss@proxy"): the user information ends at
        // the last "@", and no part of the password reaches the server text.
        authority = url.substr(lastAt + 1);
        authority = authority.substr(0, authority.find_first_of("/?#"));
    }
    return std::string(authority);
}

DesktopProxySetting ReadDesktopProxySetting() {
    DesktopProxySetting setting;
    if (ReadGnomeManualProxy(setting.server)) {
        setting.enabled = true;
        return setting;
    }
    const char* value = std::getenv("http_proxy");
    if (value == nullptr || *value == '\0')
        value = std::getenv("HTTP_PROXY");
    if (value == nullptr || *value == '\0')
        return setting;
    setting.enabled = true;
    setting.server = ProxyHostPort(value);
    return setting;
}

} // namespace quvo
