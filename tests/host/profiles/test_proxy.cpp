// The browser proxy: the "ProxyServer" rules, the environment variables as the source, and
// GNOME's setting read through gsettings (with GLib's keyfile backend in a folder of the
// test's own, so that the desktop's real setting is neither read nor touched).
#include "host/BrowserProxy.h"
#include "host/linux/DesktopProxy.h"
#include "support.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quvo {
namespace {

TEST(ProxyServerToUrl, FollowsTheServerTextRules) {
    struct Case {
        std::string value;
        bool result;
        std::string url;
    };
    const Case cases[] = {
        {"10.0.0.1:800", true, "http://10.0.0.1:800"},
        {"http=10.0.0.1:3128;https=10.0.0.1:3129", true, "http://10.0.0.1:3128"},
        {"ftp=10.0.0.1:21;http=10.0.0.2:80", true, "http://10.0.0.2:80"},
        {"ftp=10.0.0.1:21;http=10.0.0.2:80;", true, "http://10.0.0.2:80"},
        {"https=10.0.0.1:443", true, "http://https=10.0.0.1:443"},
        {"HTTP=10.0.0.1:80;HTTPS=10.0.0.1:443", true, "http://HTTP=10.0.0.1:80;HTTPS=10.0.0.1:443"},
        {"proxy.example", true, "http://proxy.example"},
        {"http=", true, "http://"},
        {"http=;https=10.0.0.1:443", true, "http://"},
        {"", false, "http://"},
        // Odd characters stay text in the URL; the connection test fails on them.
        {"$(reboot);`id` |x", true, "http://$(reboot);`id` |x"},
        {"http=../../etc/passwd;x", true, "http://../../etc/passwd"},
        // A server that does not fit behind "http://" is cut to the 255 characters of the field.
        {std::string(300, 'h'), true, "http://" + std::string(248, 'h')},
        {"http=" + std::string(300, 'h') + ";x", true, "http://" + std::string(248, 'h')},
    };
    for (const Case& c : cases) {
        FixedText<256> url("stale");
        EXPECT_EQ(ProxyServerToUrl(c.value, url), c.result) << c.value;
        EXPECT_EQ(url, c.url) << c.value;
    }
}

// GLib's keyfile backend in a folder of the test, so gsettings reads what the test wrote.
class ProxySetting : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.ok());
        env.Set("GSETTINGS_BACKEND", "keyfile");
        env.Set("XDG_CONFIG_HOME", config.path());
        env.Unset("http_proxy");
        env.Unset("HTTP_PROXY");
        QDir().mkpath(QString::fromStdString(config.path() + "/glib-2.0/settings"));
    }

    // The settings file of the keyfile backend: GVariant texts, one group per schema path.
    void WriteGnome(const std::string& text) { config.Write("glib-2.0/settings/keyfile", text); }

    static bool GnomeSchemaInstalled() {
        const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
        if (gsettings.isEmpty())
            return false;
        QProcess p;
        p.start(gsettings, {QStringLiteral("list-keys"), QStringLiteral("org.gnome.system.proxy")});
        return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    test::EnvGuard env;
    test::TempFolder config;
};

TEST_F(ProxySetting, EnvironmentGivesTheSingleServer) {
    struct Case {
        const char* lower; // http_proxy; null: unset
        const char* upper; // HTTP_PROXY
        bool on;
        std::string url;
    };
    const std::string longHost(300, 'p');
    const std::string tooLongHost(600, 'p');
    const Case cases[] = {
        {nullptr, nullptr, false, ""},
        {"http://10.0.0.1:800", nullptr, true, "http://10.0.0.1:800"},
        {"http://10.0.0.1:800/", nullptr, true, "http://10.0.0.1:800"},
        {"proxy.example:8080", nullptr, true, "http://proxy.example:8080"},
        {"http://proxy.example", nullptr, true, "http://proxy.example"},
        {"socks5://10.0.0.5:1080", nullptr, true, "http://10.0.0.5:1080"},
        {nullptr, "10.0.0.2:3128", true, "http://10.0.0.2:3128"},
        {"", "10.0.0.2:3128", true, "http://10.0.0.2:3128"},
        {"10.0.0.1:1", "10.0.0.2:2", true, "http://10.0.0.1:1"},
        // The user and password of a proxy URL are never kept, even unencoded.
        {"http://joe:pw-Env-9Kq@proxy.example:3128/", nullptr, true, "http://proxy.example:3128"},
        {"http://joe:p/w#x@y@proxy.example:3128", nullptr, true, "http://proxy.example:3128"},
        {"http://", nullptr, false, ""},
        {"http:///path", nullptr, false, ""},
        {"http://$(reboot)`id`:80", nullptr, true, "http://$(reboot)`id`:80"},
        {longHost.c_str(), nullptr, true, "http://" + longHost.substr(0, 248)},
        {tooLongHost.c_str(), nullptr, false, ""}, // longer than the 512-byte server text
    };
    for (const Case& c : cases) {
        c.lower ? env.Set("http_proxy", c.lower) : env.Unset("http_proxy");
        c.upper ? env.Set("HTTP_PROXY", c.upper) : env.Unset("HTTP_PROXY");
        bool on = !c.on;
        FixedText<256> url("stale");
        ReadBrowserProxy(on, url);
        const std::string what = c.lower ? c.lower : c.upper ? c.upper : "unset";
        EXPECT_EQ(on, c.on) << what;
        EXPECT_EQ(url, c.url) << what;
    }
}

TEST_F(ProxySetting, GnomeManualProxyWinsOverTheEnvironment) {
    if (!GnomeSchemaInstalled())
        GTEST_SKIP() << "gsettings or the org.gnome.system.proxy schema is not installed "
                        "(packages libglib2.0-bin, gsettings-desktop-schemas)";
    struct Case {
        std::string keyfile;
        bool gnomeSet;
        std::string server; // what GNOME's setting gives
        bool on;
        std::string url;
    };
    const std::string manual = "[system/proxy]\nmode='manual'\n";
    const Case cases[] = {
        {manual + "[system/proxy/http]\nhost='10.0.0.2'\nport=3128\n", true, "http=10.0.0.2:3128",
         true, "http://10.0.0.2:3128"},
        {manual +
             "[system/proxy/http]\nhost='h1'\nport=1\n[system/proxy/https]\nhost='h2'\nport=2\n"
             "[system/proxy/ftp]\nhost='h3'\nport=3\n[system/proxy/socks]\nhost='h4'\nport=4\n",
         true, "http=h1:1;https=h2:2;ftp=h3:3;socks=h4:4", true, "http://h1:1"},
        {manual + "[system/proxy/https]\nhost='10.0.0.3'\nport=443\n", true, "https=10.0.0.3:443",
         true, "http://https=10.0.0.3:443"},
        // Port 0 is GNOME's "no port": the host alone, so the connection test takes port 80.
        {manual + "[system/proxy/http]\nhost='proxy.example'\nport=0\n", true, "http=proxy.example",
         true, "http://proxy.example"},
        // Odd characters come through gsettings' quoting unchanged, and stay text.
        {manual + "[system/proxy/http]\nhost='it\\'s \"a\" \\\\ $(x);\\u00e9'\nport=8080\n", true,
         "http=it's \"a\" \\ $(x);\xc3\xa9:8080", true, "http://it's \"a\" \\ $(x)"},
        // A password kept for the proxy is not read.
        {manual + "[system/proxy/http]\nhost='10.0.0.4'\nport=80\nuse-authentication=true\n"
                  "authentication-user='joe'\nauthentication-password='pw-Gnome-4Tz'\n",
         true, "http=10.0.0.4:80", true, "http://10.0.0.4:80"},
        // Manual without any host: a proxy is on, but its server is empty: no proxy.
        {manual, true, "", false, ""},
        // Not manual: the environment gives the proxy.
        {"[system/proxy]\nmode='none'\n[system/proxy/http]\nhost='10.0.0.2'\nport=3128\n", false,
         "", true, "http://10.9.9.9:1"},
        {"[system/proxy]\nmode='auto'\nautoconfig-url='http://wpad/wpad.dat'\n", false, "", true,
         "http://10.9.9.9:1"},
        {"", false, "", true, "http://10.9.9.9:1"},
    };
    env.Set("http_proxy", "http://10.9.9.9:1");
    for (const Case& c : cases) {
        WriteGnome(c.keyfile);
        std::string server = "stale";
        EXPECT_EQ(ReadGnomeManualProxy(server), c.gnomeSet) << c.keyfile;
        if (c.gnomeSet) {
            EXPECT_EQ(server, c.server) << c.keyfile;
        }
        bool on = !c.on;
        FixedText<256> url("stale");
        ReadBrowserProxy(on, url);
        EXPECT_EQ(on, c.on) << c.keyfile;
        EXPECT_EQ(url, c.url) << c.keyfile;
    }

    // Without gsettings on the path, GNOME's setting is not read at all.
    WriteGnome(manual + "[system/proxy/http]\nhost='10.0.0.2'\nport=3128\n");
    test::TempFolder emptyBin;
    env.Set("PATH", emptyBin.path());
    std::string server;
    EXPECT_FALSE(ReadGnomeManualProxy(server));
    bool on = false;
    FixedText<256> url;
    ReadBrowserProxy(on, url);
    EXPECT_TRUE(on);
    EXPECT_EQ(url, "http://10.9.9.9:1");
}

TEST(ProxyHostPort, DropsSchemeUserAndPath) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://u:secret@h:1/x?y#z", "h:1"},
        {"h:1", "h:1"},
        {"https://h", "h"},
        {"@h:2", "h:2"},
        // An "@" after the server part is no user information.
        {"h:3?q=a@b", "h:3"},
        {"http://h:4/a@b", "h:4"},
        {"http://[::1]#a@b", "[::1]"},
        // An unencoded "/", "?" or "#" in a password: nothing of it is taken for the server.
        {"http://joe:pa?ss@proxy:8080", "proxy:8080"},
        {"http://joe:pa/ss@proxy:8080/x", "proxy:8080"},
        // ... also where the part before it would end in a port.
        {"http://bob:2:4/34@[fd00::2]:3128/", "[fd00::2]:3128"},
        {"http://bob:p]1/x@proxy:8080", "proxy:8080"},
        {"", ""},
        {"http://[::1]:3128/", "[::1]:3128"},
    };
    for (const auto& [url, hostPort] : cases)
        EXPECT_EQ(ProxyHostPort(url), hostPort) << url;
}

} // namespace
} // namespace quvo
