// Helpers for the profile and proxy tests: environment variables set for one test, folders of
// profiles written by a test, and the private message bus that stands in for the system bus.
#pragma once

#include "base/FixedText.h"
#include "host/MyRas.h"

#include <QTemporaryDir>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quvo::test {

// Sets or unsets environment variables and puts back the old values when it goes.
class EnvGuard {
public:
    EnvGuard() = default;
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    void Set(const char* name, const std::string& value);
    void Unset(const char* name);

private:
    void Remember(const char* name);
    std::map<std::string, std::optional<std::string>> saved_;
};

// A temporary folder of files.
class TempFolder {
public:
    TempFolder();
    bool ok() const { return dir_.isValid(); }
    std::string path() const;
    std::string Write(std::string_view name, std::string_view text) const; // returns the path

private:
    QTemporaryDir dir_;
};

// The address of the private bus that the tests use as the system bus; empty when no
// dbus-daemon could be started (then the system bus of the tests is unreachable).
// What a reader should have found: its entries in order and the first match of each look-up.
struct ExpectedEntries {
    std::vector<std::string> names;
    const char* pppoeUser;
    const char* pppoeService;
    const char* pptpUser;
    const char* l2tpUser;
    const char* l2tpServer;
};
// Checks a loaded reader's entries and its PPPoE, PPTP and L2TP look-ups.
void ExpectEntries(const CMyRas& ras, const ExpectedEntries& want);

const std::string& PrivateBusAddress();
void SetPrivateBusAddress(std::string address); // once, by main

} // namespace quvo::test

namespace quvo {
// Fixed texts in test messages.
template <std::size_t N> void PrintTo(const FixedText<N>& text, std::ostream* os) {
    *os << '"' << text.view() << '"';
}
} // namespace quvo
