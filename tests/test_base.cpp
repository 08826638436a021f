// Fixed-size texts, the case-insensitive search and the pumping wait.
#include "app/LanguageSwitch.h"
#include "base/FindNoCase.h"
#include "base/FixedText.h"
#include "base/TrustedSetting.h"
#include "base/WaitPumping.h"
#include "state/WizardState.h"

#include <QCoreApplication>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace quvo {
namespace {

// FixedText<N> keeps at most N-1 characters, so the four-slot field here holds three. The test
// checks cutting on the way in, ending at an embedded NUL, and three ways to empty the field.
TEST(FixedText, CutsToFieldAndStopsAtNul) {
    FixedText<4> t("abcdef");
    EXPECT_EQ(t.view(), "abc");
    // The view is four characters long, but the NUL at index 1 ends the text, so only "x" is kept.
    t = std::string_view("x\0yz", 4);
    EXPECT_EQ(t.view(), "x");
    t.clear();
    EXPECT_TRUE(t.empty());
    t = "ab";
    t = std::string_view(); // no pointer at all: empties the field
    EXPECT_TRUE(t.empty());

    WizardState s;
    // The wizard state's text fields cut assignments in the same way: a 40-character password
    // keeps 30 characters and a 50-character adapter name keeps 39.
    s.adminPassword = std::string(40, 'p');
    EXPECT_EQ(s.adminPassword.size(), 30u);
    s.adapterName = std::string(50, 'a');
    EXPECT_EQ(s.adapterName.size(), 39u);
}

TEST(FindNoCase, FindsRegardlessOfCaseAtPositionInOriginal) {
    EXPECT_EQ(FindNoCase("Status: ,0000 ok", ",0000"), 8u);
    EXPECT_EQ(FindNoCase("Gateway=1.2.3.4<BR>", "<br>"), 15u);
    EXPECT_EQ(FindNoCase("ABC", "abc"), 0u);
    // A needle longer than the text finds nothing, and an empty needle matches at 0.
    EXPECT_FALSE(FindNoCase("abc", "abcd").has_value());
    EXPECT_EQ(FindNoCase("abc", ""), 0u);
    // A null text gives an empty optional instead of a position.
    EXPECT_FALSE(FindNoCase(nullptr, "a").has_value());
}

TEST(FindNoCase, SearchesOnlyTheFirst11679Characters) {
    // The text is kFindNoCaseBuffer - 1 characters long, so "END" takes the last three kept places
    // and starts at kFindNoCaseBuffer - 4. The 11679 in the test name is that kept length.
    std::string text(kFindNoCaseBuffer - 1 - 3, 'x');
    text += "END";
    EXPECT_EQ(FindNoCase(text.c_str(), "end"), kFindNoCaseBuffer - 4);
    text.insert(0, "y"); // pushes the last character past the cut
    // Now "D" lands at index kFindNoCaseBuffer - 1, outside the searched part, so the needle can
    // no longer match.
    EXPECT_FALSE(FindNoCase(text.c_str(), "end").has_value());
}

// The wait runs the event loop while it waits, so even a zero-length wait delivers a zero-delay
// timer that was already queued.
TEST(WaitPumping, WaitsAtLeastTheTimeAndPumpsEventsEvenForZero) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // Timers and event pumping need a QCoreApplication. QCoreApplication keeps a reference to argc
    // and uses argv, so both must live as long as app does.
    QCoreApplication app(argc, argv);
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    WaitPumping(0);
    EXPECT_TRUE(fired);

    const auto start = TickCount();
    // The returned count and an independent TickCount measurement must both reach the requested
    // 30, in TickCount's units.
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
    // The cases show the rules. An empty line gives English. "-GE -FR" gives French, so French is
    // checked before German whatever the order on the line, and "-IT -SP" gives Italian in the
    // same way. "-fr" stays English because matching is case-sensitive. "--FRENCH" and "xx-ITyy"
    // match because any substring counts.
    for (const auto& c : cases)
        EXPECT_EQ(LanguageFromCommandLine(c.commandLine), c.language) << c.commandLine;
}

// With file capabilities, a path setting counts only when nobody but root can change what it
// names: any other user could otherwise run code of their own with the wizard's capabilities.
TEST(TrustedSetting, SecureModeTakesOnlyPathsOwnedAndWritableOnlyByRoot) {
    namespace fs = std::filesystem;
    // The fixture sits under the working directory, so the root-only checks also depend on the
    // folders above it.
    const fs::path base = fs::absolute("trusted-setting-fixture");
    fs::remove_all(base);
    fs::create_directories(base / "dir");
    fs::permissions(base, fs::perms(0755));
    fs::permissions(base / "dir", fs::perms(0755));
    const fs::path tool = base / "dir" / "tool";
    std::ofstream(tool) << "#!/bin/sh\n";
    fs::permissions(tool, fs::perms(0755));
    // OwnedAndWritableOnlyByRoot serves here as the precondition. If the fixture path does not
    // pass it, none of the secure-mode results below could be expected.
    if (::geteuid() != 0 || !OwnedAndWritableOnlyByRoot(tool.string()))
        GTEST_SKIP() << "needs root and a build folder only root can write";
    const fs::path outside = fs::temp_directory_path() / "quvo-untrusted-tool";
    std::ofstream(outside) << "#!/bin/sh\n";
    fs::remove(base / "dir" / "link-out");
    fs::create_symlink(outside, base / "dir" / "link-out");

    // Sets the variable only for one secure-mode read and removes it straight after, so no case
    // sees a value left over from the one before.
    auto secure = [](const std::string& value) {
        ::setenv("QUVO_TRUST_TEST", value.c_str(), 1);
        const std::string got = TrustedPathSetting("QUVO_TRUST_TEST", true);
        ::unsetenv("QUVO_TRUST_TEST");
        return got;
    };
    // An accepted setting comes back unchanged.
    EXPECT_EQ(secure(tool.string()), tool.string());
    EXPECT_EQ(secure("/bin/sh"), "/bin/sh");                       // through the /bin link
    EXPECT_EQ(secure(outside.string()), "");                        // in a folder all may write
    EXPECT_EQ(secure((base / "dir" / "link-out").string()), "");   // a link to such a file
    // A path that does not exist is refused.
    EXPECT_EQ(secure((base / "dir" / "missing").string()), "");
    EXPECT_EQ(secure("dir/tool"), "");                              // relative

    // Mode 0775 adds group write on the file itself; the next line expects refusal, and 0755 is
    // restored before the next case.
    fs::permissions(tool, fs::perms(0775));
    EXPECT_EQ(secure(tool.string()), "") << "group may write the file";
    fs::permissions(tool, fs::perms(0755));
    // Mode 0757 lets others write the folder holding the file, which is enough to refuse the path.
    fs::permissions(base / "dir", fs::perms(0757));
    EXPECT_EQ(secure(tool.string()), "") << "others may write a folder above it";
    fs::permissions(base / "dir", fs::perms(0755));
    // The owner becomes uid 1234 while the group stays root. ASSERT stops the test if chown fails,
    // since the check below would then prove nothing.
    ASSERT_EQ(::chown(tool.c_str(), 1234, 0), 0);
    EXPECT_EQ(secure(tool.string()), "") << "another user owns it";

    // Without secure-execution mode any absolute path counts, as tests and the lab need.
    ::setenv("QUVO_TRUST_TEST", outside.c_str(), 1);
    // With the secure flag false, the temporary file that secure mode refused is accepted as it
    // is.
    EXPECT_EQ(TrustedPathSetting("QUVO_TRUST_TEST", false), outside.string());
    ::unsetenv("QUVO_TRUST_TEST");
    fs::remove(outside);
    fs::remove_all(base);
}

} // namespace
} // namespace quvo
