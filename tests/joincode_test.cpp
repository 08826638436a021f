// The join code's text and picture: the Wi-Fi join text for each security choice with the
// characters it must escape, the record of what the router accepted, and the QR code drawn
// crisply (whole-pixel modules, a white quiet zone, nothing but black and white).
#include "steps/JoinCode.h"

#include <gtest/gtest.h>

namespace quvo {
namespace {

TEST(JoinText, EachSecurityChoiceAndTheEscapedCharacters) {
    struct Case {
        const char* what;
        AcceptedWireless network;
        const char* text;
    };
    const Case cases[] = {
        {"WPA-PSK",
         {"Quvo Home", 2, "correct horse battery"},
         "WIFI:T:WPA;S:Quvo Home;P:correct horse battery;;"},
        {"64-bit WEP", {"Cafe", 1, "ab1#X"}, "WIFI:T:WEP;S:Cafe;P:ab1#X;;"},
        {"no security: no key, even if the box still holds one",
         {"Open", 0, "leftover"},
         "WIFI:T:nopass;S:Open;;"},
        {"no choice selected counts as none", {"Open", -1, "leftover"}, "WIFI:T:nopass;S:Open;;"},
        {"each escaped character in the name",
         {R"(a\b;c,d:e"f)", 0, ""},
         R"(WIFI:T:nopass;S:a\\b\;c\,d\:e\"f;;)"},
        {"each escaped character in the key",
         {"N", 2, R"(k\;,:"end)"},
         R"(WIFI:T:WPA;S:N;P:k\\\;\,\:\"end;;)"},
        {"a WEP key of only escaped characters",
         {"N", 1, R"(;;\\")"},
         R"(WIFI:T:WEP;S:N;P:\;\;\\\\\";;)"},
        {"query and other punctuation kept as typed",
         {"a&b=c%d#e", 2, "p 'q' <r> {s}"},
         "WIFI:T:WPA;S:a&b=c%d#e;P:p 'q' <r> {s};;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WifiJoinText(c.network), c.text);
    }
}

TEST(AcceptedWireless, OnlyAnAcceptedCommandIsKept) {
    RecordAcceptedWireless({"First", "6", 2, "first key 1"}, true);
    ASSERT_TRUE(AcceptedWirelessNetwork());
    EXPECT_EQ(AcceptedWirelessNetwork()->ssid, "First");
    EXPECT_EQ(AcceptedWirelessNetwork()->securityIndex, 2);
    EXPECT_EQ(AcceptedWirelessNetwork()->key, "first key 1");
    // A later command the router refused: the earlier network is no longer what it holds.
    RecordAcceptedWireless({"Second", "6", 0, ""}, false);
    EXPECT_FALSE(AcceptedWirelessNetwork());
}

// The module size of a rendered code: the quiet zone is 4 modules, so the first dark pixel
// on the diagonal (the finder pattern's corner) lies at 4 modules.
int ModuleSize(const QImage& code) {
    for (int i = 0; i < code.width(); ++i)
        if (qGray(code.pixel(i, i)) == 0)
            return i / 4;
    return 0;
}

TEST(QrCode, WholePixelModulesInAWhiteQuietZoneAsLargeAsFits) {
    struct Case {
        const char* what;
        std::string text;
        int maxSide;
    };
    // The longest join text the wireless page lets through: 32 characters of name and 63 of
    // key, every one escaped.
    const std::string longest = WifiJoinText({std::string(32, ';'), 2, std::string(63, '"')});
    const Case cases[] = {
        {"short text, room for large modules", "WIFI:T:nopass;S:a;;", 160},
        {"typical WPA text", "WIFI:T:WPA;S:Quvo Home;P:correct horse battery;;", 160},
        {"the longest text still fits the closing view", longest, 160},
        {"one pixel per module", "WIFI:T:nopass;S:a;;", 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage code = RenderQrCode(c.text, c.maxSide);
        ASSERT_FALSE(code.isNull());
        EXPECT_EQ(code.width(), code.height());
        EXPECT_LE(code.width(), c.maxSide);
        const int module = ModuleSize(code);
        ASSERT_GE(module, 1);
        ASSERT_EQ(code.width() % module, 0);
        const int modules = code.width() / module;
        // A QR code is 17 + 4 * version modules wide, plus the two quiet zones.
        EXPECT_EQ((modules - 8 - 17) % 4, 0) << modules;
        // The largest whole module size: one more pixel per module would not fit.
        EXPECT_GT(modules * (module + 1), c.maxSide);
        for (int y = 0; y < code.height(); ++y) {
            for (int x = 0; x < code.width(); ++x) {
                const QRgb p = code.pixel(x, y) & 0xFFFFFF;
                ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << x << "," << y;
                const bool quiet = x < 4 * module || y < 4 * module ||
                                   x >= code.width() - 4 * module ||
                                   y >= code.height() - 4 * module;
                if (quiet) {
                    ASSERT_EQ(p, 0xFFFFFFu) << "quiet zone at " << x << "," << y;
                }
                // Each module is one colour.
                ASSERT_EQ(p, code.pixel(x - x % module, y - y % module) & 0xFFFFFF);
            }
        }
    }
}

TEST(QrCode, NoPictureWhenItCannotBeDrawnWhole) {
    EXPECT_TRUE(RenderQrCode("WIFI:T:nopass;S:a;;", 32).isNull()); // 33 modules wide
    EXPECT_TRUE(RenderQrCode("", 160).isNull());
    EXPECT_TRUE(RenderQrCode(std::string_view("WIFI:\0x;;", 9), 160).isNull());
}

} // namespace
} // namespace quvo
