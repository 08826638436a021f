// Helpers shared by the profile and proxy tests.
#include "support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <cstdlib>
#include <fstream>

namespace quvo::test {
namespace {

// Set once by main before any test runs, and left empty when no dbus-daemon started; NmService
// reads an empty value as the signal to skip.
std::string g_busAddress;

} // namespace

// Each remembered name gets back what it had before the guard touched it: a saved value is set
// again, and a name that was unset before is unset again.
EnvGuard::~EnvGuard() {
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

// Only the first Set or Unset of a name records it. After Set("X","a") and then Set("X","b"), the
// destructor still restores X as it was before either call.
void EnvGuard::Remember(const char* name) {
    if (saved_.count(name) != 0)
        return;
    const char* old = std::getenv(name);
    // The optional tells an unset variable (nullopt) apart from one set to the empty string.
    saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
}

void EnvGuard::Set(const char* name, const std::string& value) {
    Remember(name);
    setenv(name, value.c_str(), 1);
}

void EnvGuard::Unset(const char* name) {
    Remember(name);
    unsetenv(name);
}

TempFolder::TempFolder() : dir_(QDir::tempPath() + QStringLiteral("/quvo-profiles-XXXXXX")) {}

std::string TempFolder::path() const {
    return dir_.path().toStdString();
}

// Opened in binary mode and truncated, so the file holds exactly the given bytes (a test's "\r\n"
// stays as written) and replaces any earlier file of that name.
std::string TempFolder::Write(std::string_view name, std::string_view text) const {
    const std::string file = path() + "/" + std::string(name);
    std::ofstream out(file, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return file;
}

const std::string& PrivateBusAddress() {
    return g_busAddress;
}

void SetPrivateBusAddress(std::string address) {
    g_busAddress = std::move(address);
}

// The count is asserted first, so the loop never reads past the reader's entries. The same user
// and service objects are reused by each look-up, and every look-up must succeed, so a caller's
// profiles must hold a PPPoE, a PPTP and an L2TP entry.
void ExpectEntries(const CMyRas& ras, const ExpectedEntries& want) {
    ASSERT_EQ(ras.EntryCount(), want.names.size());
    for (std::size_t i = 0; i < want.names.size(); ++i)
        EXPECT_EQ(ras.EntryName(i), want.names[i]);

    CMyRas::UserName user;
    CMyRas::ServiceName service;
    EXPECT_TRUE(ras.FindPppoeEntry(user, &service));
    EXPECT_EQ(user, want.pppoeUser);
    EXPECT_EQ(service, want.pppoeService);
    EXPECT_TRUE(ras.FindPptpEntry(user));
    EXPECT_EQ(user, want.pptpUser);
    EXPECT_TRUE(ras.FindL2tpEntry(user, &service));
    EXPECT_EQ(user, want.l2tpUser);
    EXPECT_EQ(service, want.l2tpServer);
}

} // namespace quvo::test
