// The HTTP request's wire format: URL splitting, the success test, the request text, Base64
// and the "<BR>" value extractor. No network: host names used here resolve from /etc/hosts.
#include "net/HttpRequest.h"

#include <gtest/gtest.h>
#include <string>

namespace quvo {
namespace {

TEST(HttpBase64, MatchesRfc4648AndTakesOctetsAsUnsigned) {
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe\xfd", "//79"},
        {"\x80", "gA=="},
        {"admin:", "YWRtaW46"}, // an empty password still sends the user and the colon
        {"admin:p\xe4\xff", "YWRtaW46cOT/"},
        {"admin:s3cret", "YWRtaW46czNjcmV0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto encoded = Base64Encode(c.text);
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(*encoded, c.encoded);
    }
    // The longest credentials the request field holds: 36 characters give 48.
    EXPECT_EQ(Base64Encode(("admin:" + std::string(30, 'p')).c_str())->size(), 48u);
    EXPECT_FALSE(Base64Encode(nullptr).has_value());
}

TEST(HttpUrl, SplitsHostPortAndPath) {
    const struct {
        const char* url;
        bool ok;
        const char* host;
        std::uint16_t port;
        const char* path;
    } cases[] = {
        {"http://192.168.0.1", true, "192.168.0.1", 80, "/"},
        {"HtTp://192.168.0.1/quvo.htm?rc=&rf=0004", true, "192.168.0.1", 80,
         "/quvo.htm?rc=&rf=0004"},
        {"http://192.168.0.1:8080/cgi-bin/rebo?", true, "192.168.0.1", 8080, "/cgi-bin/rebo?"},
        // A colon in the query is part of the path, not a port.
        {"http://192.168.0.1/cgi-bin/prim?WG=1:2&t=12:00", true, "192.168.0.1", 80,
         "/cgi-bin/prim?WG=1:2&t=12:00"},
        // The port is read as atol reads it.
        {"http://10.0.0.1: +81", true, "10.0.0.1", 81, "/"},
        {"http://10.0.0.1:82abc/x", true, "10.0.0.1", 82, "/x"},
        {"http://10.0.0.1:abc/x", true, "10.0.0.1", 0, "/x"},
        {"http://10.0.0.1:65535/", true, "10.0.0.1", 65535, "/"},
        // Out of 16 bits: refused rather than wrapped to another port.
        {"http://10.0.0.1:65536/", false, "", 80, ""},
        {"http://10.0.0.1:-1/", false, "", 80, ""},
        {"http://10.0.0.1:99999999999999999999999/", false, "", 80, ""},
        // A host that begins with a digit is taken literally, never looked up.
        {"http://1.invalid/", true, "1.invalid", 80, "/"},
        {"http://1234567890123456/", true, "1234567890123456", 80, "/"},
        {"http://12345678901234567/", false, "", 80, ""}, // 17 characters: no room
        // A name is resolved to its first IPv4 address.
        {"http://localhost:8080/x", true, "127.0.0.1", 8080, "/x"},
        {"ftp://192.168.0.1/", false, "", 80, ""},
        {"192.168.0.1", false, "", 80, ""},
        {"http:/192.168.0.1", false, "", 80, ""},
        {"http://", false, "", 80, ""},
        {"http:///index.htm", false, "", 80, ""},
        {"", false, "", 80, ""},
        {nullptr, false, "", 80, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url != nullptr ? c.url : "(null)");
        HostText host("stale");
        std::uint16_t port = 1;
        PathText path("stale");
        EXPECT_EQ(ParseHttpUrl(c.url, host, port, path), c.ok);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(path, c.path);
    }

    // A path that cannot fit its field.
    HostText host;
    std::uint16_t port = 0;
    PathText path;
    const std::string fits = "http://1.2.3.4/" + std::string(kPathField - 2, 'a');
    EXPECT_TRUE(ParseHttpUrl(fits.c_str(), host, port, path));
    EXPECT_EQ(path.size(), kPathField - 1);
    EXPECT_FALSE(ParseHttpUrl((fits + "a").c_str(), host, port, path));
    EXPECT_TRUE(path.empty());
}

TEST(HttpReplyStatus, NeedsHttpFirstAndTheCodeAnywhere) {
    const struct {
        const char* reply;
        bool ok;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\nbody", true},
        {"hTtP/1.1 200 OK", true},
        {"HTTP/1.0 401 Unauthorized\r\n\r\n<p>code 200</p>", true}, // " 200" anywhere counts
        {"HTTP/1.0 401 Unauthorized\r\n\r\n", false},
        {"HTTP/1.0 404 Not Found\r\nX:200\r\n\r\n", false},
        {"<html> HTTP/1.0 200 OK", false},
        {"xHTTP/1.0 200 OK", false},
        {"HTT", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply != nullptr ? c.reply : "(null)");
        EXPECT_EQ(ReplyHasStatus(c.reply, 200), c.ok);
    }
    EXPECT_TRUE(ReplyHasStatus("HTTP/1.0 401 Unauthorized", 401));
}

TEST(HttpHeaderLine, BuildsTheRequestAndRefusesWhatDoesNotFit) {
    char request[kRequestBuffer] = {};
    ASSERT_TRUE(AppendHeaderLine(request, sizeof request, "GET / HTTP/1.0", ""));
    ASSERT_TRUE(AppendHeaderLine(request, sizeof request, "Authorization: Basic ", "YWRtaW46"));
    ASSERT_TRUE(AppendHeaderLine(request, sizeof request, "Connection:", "Close"));
    ASSERT_TRUE(AppendHeaderLine(request, sizeof request, "", ""));
    EXPECT_STREQ(request,
                 "GET / HTTP/1.0\r\nAuthorization: Basic YWRtaW46\r\nConnection:Close\r\n\r\n");

    char small[8] = "ab";
    EXPECT_TRUE(AppendHeaderLine(small, sizeof small, "c", "de")); // 7 characters and the NUL
    EXPECT_STREQ(small, "abcde\r\n");
    EXPECT_FALSE(AppendHeaderLine(small, sizeof small, "", ""));
    EXPECT_STREQ(small, "abcde\r\n");
}

TEST(HttpBrValue, TakesTheTextBetweenMarkerAndTheNextBr) {
    const struct {
        const char* marker;
        const char* text;
        bool found;
        const char* value;
    } cases[] = {
        {"Gateway=", "Type=1<BR>Gateway=100.64.0.1<BR>Domain Name Server=1.2.3.4<BR>", true,
         "100.64.0.1"},
        {"Domain Name Server=", "Gateway=1.1.1.1<BR>domain name server=1.2.3.4, 5.6.7.8<br>", true,
         "1.2.3.4, 5.6.7.8"},
        {"Gateway=", "<BR>Gateway=10.0.0.1<bR>", true, "10.0.0.1"}, // a <BR> before it is no end
        {"Gateway=", "Gateway=<BR>", true, ""},
        {"Gateway=", "Domain Name Server=1.2.3.4<BR>", false, ""},
        {"Gateway=", "Gateway=100.64.0.1", false, ""},
        {"Gateway=", nullptr, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        char out[64] = "stale";
        EXPECT_EQ(ExtractBrValue(c.marker, c.text, out, sizeof out), c.found);
        EXPECT_STREQ(out, c.value);
    }

    // A value longer than its field is cut to it, never written past it.
    FixedText<17> gateway("stale");
    const std::string page = "Gateway=" + std::string(40, '9') + "<BR>";
    EXPECT_TRUE(ExtractBrValue("Gateway=", page.c_str(), gateway));
    EXPECT_EQ(gateway, std::string(16, '9'));
    char tiny[1] = {'x'};
    EXPECT_TRUE(ExtractBrValue("Gateway=", page.c_str(), tiny, sizeof tiny));
    EXPECT_EQ(tiny[0], '\0');
}

} // namespace
} // namespace quvo
