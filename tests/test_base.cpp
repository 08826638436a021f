// Fixed-size texts, the case-insensitive search and the pumping wait.
#include "app/LanguageSwitch.h"
#include "base/FindNoCase.h"
#include "base/FixedText.h"
#include "base/WaitPumping.h"
#include "state/WizardState.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>

namespace quvo {
namespace {

TEST(FixedText, CutsToFieldAndStopsAtNul) {
    FixedText<4> t("abcdef");
    EXPECT_EQ(t.view(), "abc");
    t = std::string_view("x\0yz", 4);
    EXPECT_EQ(t.view(), "x");
    t.clear();
    EXPECT_TRUE(t.empty());
    t = "ab";
    t = std::string_view(); // no pointer at all: empties the field
    EXPECT_TRUE(t.empty());

    WizardState s;
    s.adminPassword = std::string(40, 'p');
    EXPECT_EQ(s.adminPassword.size(), 30u);
    s.adapterName = std::string(50, 'a');
    EXPECT_EQ(s.adapterName.size(), 39u);
}

TEST(FindNoCase, FindsRegardlessOfCaseAtPositionInOriginal) {
    EXPECT_EQ(FindNoCase("Status: ,0000 ok", ",0000"), 8u);
    EXPECT_EQ(FindNoCase("Gateway=1.2.3.4<BR>", "<br>"), 15u);
    EXPECT_EQ(FindNoCase("ABC", "abc"), 0u);
    EXPECT_FALSE(FindNoCase("abc", "abcd").has_value());
    EXPECT_EQ(FindNoCase("abc", ""), 0u);
    EXPECT_FALSE(FindNoCase(nullptr, "a").has_value());
}

TEST(FindNoCase, SearchesOnlyTheFirst11679Characters) {
    std::string text(kFindNoCaseBuffer - 1 - 3, 'x');
    text += "END";
    EXPECT_EQ(FindNoCase(text.c_str(), "end"), kFindNoCaseBuffer - 4);
    text.insert(0, "y"); // pushes the last character past the cut
    EXPECT_FALSE(FindNoCase(text.c_str(), "end").has_value());
}

TEST(WaitPumping, WaitsAtLeastTheTimeAndPumpsEventsEvenForZero) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    WaitPumping(0);
    EXPECT_TRUE(fired);

    const auto start = TickCount();
    const auto passed = WaitPumping(30);
    EXPECT_GE(passed, 30u);
    EXPECT_GE(TickCount() - start, 30u);
}

TEST(LanguageSwitch, SearchesSwitchesInTableOrderAsCaseSensitiveSubstrings) {
    struct Case {
        const char* commandLine;
        int language;
    } cases[] = {
        {"", kEnglish},       {"-FR", kFrench},     {"-GE -FR", kFrench}, {"-fr", kEnglish},
        {"xx-ITyy", kItalian}, {"-SP", kSpanish},   {"-GE", kGerman},     {"-IT -SP", kItalian},
        {"-EN", kEnglish},    {"--FRENCH", kFrench},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageFromCommandLine(c.commandLine), c.language) << c.commandLine;
}

} // namespace
} // namespace quvo
