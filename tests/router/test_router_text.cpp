// The router's URLs, commands and page readings, byte for byte.
#include "router/CommandUrl.h"
#include "router/RouterCommands.h"
#include "router/RouterRequests.h"
#include "router/SysInfo.h"

#include <gtest/gtest.h>

namespace quvo {
namespace {

// The base has no trailing slash: each builder adds its own "/cgi-bin/..." path, as every expected
// URL below shows.
constexpr const char* kBase = "http://192.168.0.1";

// Only characters that would alter the query's structure or are not printable ASCII get
// percent-encoded: &, =, space, %, #, + and ", control bytes and each byte above 0x7E, in
// uppercase hex. So a two-byte UTF-8 é becomes %C3%A9, while !*'()/?:@,;$ and dotted addresses
// pass through unchanged, and empty input stays empty.
TEST(QueryValue, EncodesOnlyWhatWouldChangeTheQuery) {
    const struct {
        const char* value;
        const char* sent;
    } cases[] = {
        {"a&b=c d%", "a%26b%3Dc%20d%25"},
        {"plain.Name-1_2~!*'()/?:@,;$", "plain.Name-1_2~!*'()/?:@,;$"},
        {"#+\"", "%23%2B%22"},
        {"192.168.0.10", "192.168.0.10"},
        {"\t\x7F\xC3\xA9", "%09%7F%C3%A9"},
        {"", ""},
    };
    // Each case starts from an empty string, so the result is exactly the encoding; streaming the
    // raw value names the failing case.
    for (const auto& c : cases) {
        std::string out;
        AppendQueryValue(out, c.value);
        EXPECT_EQ(out, c.sent) << c.value;
    }
}

// Every WanField slot gets a distinct text, so each expected URL shows which field lands in which
// parameter. PppoePassword reuses the reserved characters of the first encoding case to show that
// field values are encoded; the empty StaticDns2 and PppoeService show that an empty field still
// sends its key with nothing after "=".
WanFieldTexts Fields() {
    WanFieldTexts f;
    // The slot is indexed by the enum's underlying value, so the array follows WanField's
    // declaration order.
    auto set = [&f](WanField w, const char* v) { f[static_cast<std::size_t>(w)] = v; };
    set(WanField::StaticIp, "10.1.2.3");
    set(WanField::StaticMask, "255.255.255.0");
    set(WanField::StaticGateway, "10.1.2.1");
    set(WanField::StaticDns1, "10.1.2.53");
    set(WanField::StaticDns2, "");
    set(WanField::PppoeUser, "user@isp");
    set(WanField::PppoePassword, "a&b=c d%");
    set(WanField::PppoeService, "");
    set(WanField::PptpIp, "0.0.0.0");
    set(WanField::PptpMask, "0.0.0.0");
    set(WanField::PptpServer, "10.9.9.9");
    set(WanField::PptpAccount, "pptpuser");
    set(WanField::PptpPassword, "pw");
    set(WanField::L2tpIp, "0.0.0.0");
    set(WanField::L2tpMask, "0.0.0.0");
    set(WanField::L2tpGateway, "0.0.0.0");
    set(WanField::L2tpServer, "l2tp.isp");
    set(WanField::L2tpAccount, "l2");
    set(WanField::L2tpPassword, "pw2");
    set(WanField::BigPondAccount, "bp");
    set(WanField::BigPondPassword, "bpw");
    set(WanField::BigPondServer, "sm-server");
    set(WanField::TeliaUser, "tu");
    set(WanField::TeliaPassword, "tpw");
    return f;
}

// Each type from 1 to 7 sends its own fixed head (rf, Wt, lf and sometimes DF01=x, in a per-type
// order), then only the fields that type uses, in a fixed order. Type 1 sends no field text at
// all; type 3 puts Wt after lf and ai.
TEST(WanCommand, EachTypeSendsItsTemplateAndFieldsInOrder) {
    const struct {
        int wanType;
        const char* url;
    } cases[] = {
        {1, "http://192.168.0.1/cgi-bin/prim?rc=@&rf=0008&rd=quvo&Wt=0100&lf=0037&ai=0&DF01=x"},
        {2, "http://192.168.0.1/cgi-bin/prim?rc=@&rf=0008&rd=quvo&Wt=0000&lf=003F&ai=0"
            "&WI=10.1.2.3&WN=255.255.255.0&WG=10.1.2.1&ID00=10.1.2.53&ID01="},
        {3, "http://192.168.0.1/cgi-bin/prim?rc=@&rf=0008&rd=quvo&lf=0037&ai=0&Wt=0200"
            "&IU0=user@isp&IW0=a%26b%3Dc%20d%25&IT0="},
        {4, "http://192.168.0.1/cgi-bin/prim?rc=@&rf=1000&rd=quvo&Wt=0300&lf=0037&ai=0"
            "&WI=0.0.0.0&WN=0.0.0.0&WG=10.9.9.9&IU0=pptpuser&IW0=pw"},
        {5, "http://192.168.0.1/cgi-bin/prim?rc=@&rf=4000&rd=quvo&Wt=0700&lf=0037&ai=0"
            "&WI=0.0.0.0&WN=0.0.0.0&WG=0.0.0.0&DI0=l2tp.isp&IU0=l2&IW0=pw2"},
        {6, "http://192.168.0.1/cgi-bin/prim?rc=@&rf=2000&rd=quvo&Wt=0101&lf=0037&ai=0&DF01=x"
            "&IU0=bp&IW0=bpw&IT0=sm-server"},
        {7, "http://192.168.0.1/cgi-bin/prim?rc=@&rf=8000&rd=quvo&Wt=0104&lf=0037&ai=0&DF01=x"
            "&IU0=tu&IW0=tpw"},
    };
    for (const auto& c : cases) {
        const auto url = BuildWanCommand(c.wanType, kBase, Fields());
        // ASSERT ends the test before an empty optional would be dereferenced on the next line.
        ASSERT_TRUE(url.has_value()) << c.wanType;
        EXPECT_EQ(url->text(), c.url);
    }
    // 0 and 8 lie just outside the accepted range 1 to 7, and both give no URL rather than a
    // fallback type.
    EXPECT_FALSE(BuildWanCommand(0, kBase, Fields()).has_value());
    EXPECT_FALSE(BuildWanCommand(8, kBase, Fields()).has_value());
}

TEST(WirelessCommand, SecurityChoosesParametersAndWait) {
    // The SSID appears here raw; it is swapped for its encoded form below.
    const std::string head =
        "http://192.168.0.1/cgi-bin/wlap?RC=@&rf=0010&Xf=1&KM0=x&ZW0=o&rd=quvo&ZN=My Net";
    // Security 0 sends only CS=0. Security 1 adds ZS=129 and the key as ZO0. Security 2 adds the
    // KM parameters, sends the key as PK, and makes the caller wait 25000 ms instead of 2000.
    // Security -1 behaves like 0, and an empty channel still sends "ZC=".
    const struct {
        int security;
        const char* channel;
        const char* tail;
        std::uint32_t wait;
    } cases[] = {
        {0, "6", "&ZC=6&CS=0", 2000},
        {1, "11", "&ZC=11&CS=1&ZS=129&ZO0=k%26y%3D5", 2000},
        {2, "1", "&ZC=1&KM%23=00FF&KM4=o&CS=2&KM5=x&PK=k%26y%3D5", 25000},
        {-1, "", "&ZC=&CS=0", 2000},
    };
    for (const auto& c : cases) {
        const WirelessCommand cmd = BuildWirelessCommand(kBase, {"My Net", c.channel, c.security, "k&y=5"});
        std::string want = head;
        // "My Net" is 6 characters and its space goes out as %20, so the expected head is adjusted
        // once here rather than in every case.
        want.replace(want.find("My Net"), 6, "My%20Net");
        EXPECT_EQ(cmd.url.text(), want + c.tail) << c.security;
        EXPECT_EQ(cmd.waitMs, c.wait);
    }
}

// This is the worst case: each four-byte character is encoded as 12 characters (%F0%9F%98%80), so
// a field of n characters costs 12n in the URL. The base used is the longest dotted IPv4 address,
// and every builder's result must still stay within kMaxCommandUrl.
TEST(CommandUrl, LongestAllowedFieldsAlwaysFitAndLongerOnesAreRefused) {
    // Every field at its limit with characters that take four UTF-8 bytes, each encoded.
    const std::string wide = "\xF0\x9F\x98\x80";
    auto repeat = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += wide;
        return s;
    };
    WanFieldTexts f;
    // Filling by index covers every slot of WanFieldTexts, each at the limit WanFieldLength gives
    // for its field.
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = repeat(WanFieldLength(static_cast<WanField>(i)));
    const std::string base = "http://255.255.255.255";
    for (int type = 1; type <= 7; ++type)
        EXPECT_TRUE(BuildWanCommand(type, base, f)->fits()) << type;
    // Security 2 is the variant that sends the most parameters, including the key, so it is the
    // longest wireless URL.
    EXPECT_TRUE(BuildWirelessCommand(base, {repeat(kSsidFieldLength), "13", 2,
                                            repeat(kKeyFieldLength)})
                    .url.fits());

    // The value alone is kMaxCommandUrl characters long; with the base and "/x?&v=" in front, the
    // text must exceed the limit. AppendParameter still appends it, and fits() reports the
    // overflow.
    CommandUrl tooLong("%s/x?", base);
    tooLong.AppendParameter("&v=", std::string(kMaxCommandUrl, 'a'));
    EXPECT_FALSE(tooLong.fits());
}

// When a reply holds several markers, the marker checked first decides: -1,000 wins over 1,000,
// and 2,000 wins over 1,000. A body with no marker, or an empty reply, gives NoReading.
TEST(WanDetection, MarkersAreReadInOrder) {
    const struct {
        const char* reply;
        DetectedWanType reading;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\nx=-1,000;1,000", DetectedWanType::NotDetected},
        {"HTTP/1.0 200 OK\r\n\r\n2,000 1,000", DetectedWanType::Pppoe},
        {"HTTP/1.0 200 OK\r\n\r\nwan=1,000", DetectedWanType::Dynamic},
        {"HTTP/1.0 200 OK\r\n\r\nwan=", DetectedWanType::NoReading},
        {"", DetectedWanType::NoReading},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectedWanTypeOf(c.reply), c.reading) << c.reply;
}

// The key is searched only after the marker, and the match is case-sensitive. The value runs to
// the terminator, or to the end of the page if none follows, and is trimmed of spaces. A value
// that is empty after trimming counts as not found.
TEST(SysInfo, ExtractFieldFindsTheKeyAfterTheMarker) {
    const struct {
        const char* page;
        bool found;
        const char* value;
    } cases[] = {
        {"x A-String:V=1;C=7FF;", true, "7FF"},
        {"C=1F; A-String:V=1;", false, ""},          // the key comes before the marker
        {"A-String C= 1F ;", true, "1F"},             // trimmed
        {"A-String C=1FFF", true, "1FFF"},           // no terminator: to the end
        {"a-string C=7FF;", false, ""},              // case counts
        {"A-String C=  ;", false, ""},               // empty value
    };
    for (const auto& c : cases) {
        // Starting from "stale" shows that the output is overwritten on every path, and emptied
        // when nothing is found.
        std::string out = "stale";
        EXPECT_EQ(ExtractField(c.page, "A-String", "C=", ";", out), c.found) << c.page;
        EXPECT_EQ(out, c.value) << c.page;
    }
}

// The second argument is the mask's hex digit count, and bit k stands for channel k+1. For
// example, "7FF" read as 3 digits sets bits 0 to 10, giving channels 1 to 11, while "F" read as 1
// digit gives only 4 channels.
TEST(SysInfo, ChannelMaskGivesChannelsAndRefusesOddValues) {
    EXPECT_EQ(ChannelsOfMask(*ParseChannelMask("7FF"), 3),
              (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    EXPECT_EQ(ChannelsOfMask(*ParseChannelMask("1F"), 2),
              (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(ChannelsOfMask(*ParseChannelMask("1FFF"), 4).size(), 13u);
    EXPECT_EQ(ChannelsOfMask(*ParseChannelMask("F"), 1).size(), 4u); // only 4 bits read
    // Only uppercase hex digits are accepted.
    EXPECT_FALSE(ParseChannelMask("7ff").has_value());
    EXPECT_FALSE(ParseChannelMask("7FG").has_value());
    // 19 digits is the longest mask accepted; 20 is refused.
    EXPECT_FALSE(ParseChannelMask(std::string(20, '1')).has_value());
    EXPECT_TRUE(ParseChannelMask(std::string(19, '1')).has_value());
}

} // namespace
} // namespace quvo
