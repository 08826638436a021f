// Dial-up entries from NetworkManager keyfiles: which profiles count and how they are classified,
// their order and the limit of ten, broken and missing input, values cut to their fields, and
// that no secret of a profile stays in the reader's memory.
#include "host/MyRas.h"
#include "host/linux/NmKeyfile.h"
#include "host/linux/Phonebook.h"
#include "support.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quvo {
namespace {

namespace fs = std::filesystem;

// The fixture root comes from a compile definition. The tests use its "mixed" and "broken"
// folders.
const std::string kFixtures = QUVO_PROFILE_FIXTURES;

// A PPPoE keyfile with an empty ethernet group; only the pppoe group's username and service matter
// to the look-ups.
std::string PppoeText(std::string_view user, std::string_view service) {
    return "[connection]\nid=DSL\ntype=pppoe\n\n[ethernet]\n\n[pppoe]\nusername=" +
           std::string(user) + "\nservice=" + std::string(service) + "\n";
}

// A VPN keyfile whose kind is decided by serviceType alone; the gateway is what the L2TP look-up
// returns as the server.
std::string VpnText(std::string_view serviceType, std::string_view user, std::string_view gateway) {
    return "[connection]\nid=VPN\ntype=vpn\n\n[vpn]\ngateway=" + std::string(gateway) +
           "\nuser=" + std::string(user) + "\nservice-type=" + std::string(serviceType) + "\n";
}

// An ethernet profile, which is never an entry; it fills a folder without taking one of the ten
// places.
const std::string kWiredText = "[connection]\nid=Wired\ntype=ethernet\n\n[ipv4]\nmethod=auto\n";
const std::string kOpenVpn = "org.freedesktop.NetworkManager.openvpn";

class Profiles : public testing::Test {
protected:
    // Set through the fixture's EnvGuard, so the folder variable returns to its old value after
    // each test.
    void UseFolder(const std::string& folder) { env.Set(kProfilesDirVariable, folder); }

    test::EnvGuard env;
    CMyRas ras; // a reader of its own per test; MyRas() is one of these
};

// The mixed fixtures list by file name with the wired and wireless profiles left out. dsl-home
// sorts before dsl-second, so its user is the PPPoE match.
TEST_F(Profiles, ClassifiesProfilesAndTheFirstMatchWins) {
    UseFolder(kFixtures + "/mixed");
    ASSERT_TRUE(ras.LoadEntries());
    // The wired and the wireless profile are no dial-up entries; the OpenVPN one is an entry
    // that no look-up matches.
    test::ExpectEntries(ras, {{"corp-openvpn.nmconnection", "dsl-home.nmconnection",
                               "dsl-second.nmconnection", "office-l2tp.nmconnection",
                               "office-pptp.nmconnection"},
                              "home@isp.example", "ISP-Broadband", "pptp-user", "l2tp-user",
                              "l2tp.office.example"});

    // Only 4 (PPTP) and 5 (L2TP) report an entry. Every other number gives false, including
    // negative and out-of-range ones.
    for (const auto& [wanType, found] : std::vector<std::pair<int, bool>>{{4, true},
                                                                          {5, true},
                                                                          {0, false},
                                                                          {1, false},
                                                                          {2, false},
                                                                          {3, false},
                                                                          {6, false},
                                                                          {7, false},
                                                                          {-1, false},
                                                                          {45, false}})
        EXPECT_EQ(ras.HasVpnEntry(wanType), found) << "WAN type " << wanType;
}

// The service type must name pptp or l2tp exactly, in any case, with nothing after it.
// ".pptp.extra", OpenVPN and the empty type still load as entries but match no look-up. A failed
// look-up leaves the user and server empty, which the empty-string expectations check.
TEST_F(Profiles, VpnKindComesFromTheServiceType) {
    struct Case {
        std::string serviceType;
        bool pptp;
        bool l2tp;
    };
    const Case cases[] = {
        {"org.freedesktop.NetworkManager.pptp", true, false},
        {"org.freedesktop.NetworkManager.l2tp", false, true},
        {"ORG.FREEDESKTOP.NETWORKMANAGER.L2TP", false, true},
        {kOpenVpn, false, false},
        {"org.freedesktop.NetworkManager.pptp.extra", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        test::TempFolder folder;
        folder.Write("vpn.nmconnection", VpnText(c.serviceType, "vpn-user", "vpn.example"));
        UseFolder(folder.path());
        ASSERT_TRUE(ras.LoadEntries()) << c.serviceType; // any VPN profile is an entry
        CMyRas::UserName user;
        CMyRas::ServiceName server;
        EXPECT_EQ(ras.HasVpnEntry(4), c.pptp) << c.serviceType;
        EXPECT_EQ(ras.HasVpnEntry(5), c.l2tp) << c.serviceType;
        EXPECT_EQ(ras.FindPptpEntry(user), c.pptp) << c.serviceType;
        EXPECT_EQ(user, c.pptp ? "vpn-user" : "") << c.serviceType;
        EXPECT_EQ(ras.FindL2tpEntry(user, &server), c.l2tp) << c.serviceType;
        EXPECT_EQ(user, c.l2tp ? "vpn-user" : "") << c.serviceType;
        EXPECT_EQ(server, c.l2tp ? "vpn.example" : "") << c.serviceType;
        EXPECT_FALSE(ras.FindPppoeEntry(user, nullptr));
    }
}

TEST_F(Profiles, OrderIsByFileNameByteByByte) {
    struct Case {
        std::vector<std::string> files; // written in this order, each a PPPoE with its name as user
        std::string first;
    };
    const Case cases[] = {
        {{"alpha-dsl", "Zeta-dsl"}, "Zeta-dsl"},  // upper case sorts first: no locale order
        {{"9-dsl", "10-dsl"}, "10-dsl"},          // no number order either
        {{"b-dsl", "a-dsl~", ".a-dsl"}, "b-dsl"}, // backups and hidden files are no profiles
    };
    // Each case writes its files into a fresh folder. The first PPPoE match is the profile that
    // comes first in byte order among those that count.
    for (const Case& c : cases) {
        test::TempFolder folder;
        for (const std::string& name : c.files)
            folder.Write(name, PppoeText(name, "svc"));
        UseFolder(folder.path());
        ASSERT_TRUE(ras.LoadEntries());
        CMyRas::UserName user;
        EXPECT_TRUE(ras.FindPppoeEntry(user, nullptr));
        EXPECT_EQ(user, c.first);
    }
}

// The limit counts entries, not files. With nine OpenVPN files a00 to a08, c-dsl is the tenth
// entry and is found. With ten, it is the eleventh and is neither counted nor found. Six wired
// files b00 to b05 sort between them but take no place, so with nine VPN files c-dsl is still
// tenth.
TEST_F(Profiles, OnlyTheFirstTenEntriesAreLookedAt) {
    struct Case {
        int vpnBefore;   // OpenVPN entries that sort before the PPPoE profile
        int wiredBefore; // wired profiles that sort before it: no entries
        bool found;
        std::uint32_t count;
    };
    const Case cases[] = {{0, 0, true, 1},
                          {9, 0, true, 10},
                          {10, 0, false, 10},
                          {11, 0, false, 10},
                          {9, 6, true, 10}};
    for (const Case& c : cases) {
        test::TempFolder folder;
        char name[32];
        for (int i = 0; i < c.vpnBefore; ++i) {
            std::snprintf(name, sizeof name, "a%02d-vpn", i);
            folder.Write(name, VpnText(kOpenVpn, "u", "g"));
        }
        for (int i = 0; i < c.wiredBefore; ++i) {
            std::snprintf(name, sizeof name, "b%02d-wired", i);
            folder.Write(name, kWiredText);
        }
        folder.Write("c-dsl", PppoeText("late", "svc"));
        UseFolder(folder.path());
        ASSERT_TRUE(ras.LoadEntries());
        EXPECT_EQ(ras.EntryCount(), c.count)
            << c.vpnBefore << " VPN, " << c.wiredBefore << " wired";
        CMyRas::UserName user;
        EXPECT_EQ(ras.FindPppoeEntry(user, nullptr), c.found)
            << c.vpnBefore << " VPN, " << c.wiredBefore << " wired";
    }
}

// Only 06-empty and 99-good read as valid, yet the load gives a single entry, so the empty file
// counts as no dial-up entry. The fifo, the folder, the dangling link, the link to itself and the
// file past kMaxKeyfileSize all sort before the good profile and must not stop the load from
// reaching it.
TEST_F(Profiles, BrokenFilesReadAsNothingFound) {
    test::TempFolder folder;
    ASSERT_TRUE(folder.ok());
    for (const auto& file : fs::directory_iterator(kFixtures + "/broken"))
        fs::copy_file(file.path(), folder.path() + "/" + file.path().filename().string());
    // Things that are no files at all, all sorting before the one good profile.
    ASSERT_EQ(mkfifo((folder.path() + "/00a-fifo").c_str(), 0600), 0);
    fs::create_directory(folder.path() + "/00b-dir");
    fs::create_symlink(folder.path() + "/gone", folder.path() + "/00c-dangling");
    fs::create_symlink("00d-loop", folder.path() + "/00d-loop");
    // The size is the PPPoE text plus kMaxKeyfileSize more bytes, so it goes over the limit by the
    // length of the PPPoE text.
    folder.Write("00e-huge", PppoeText("huge", "svc") + std::string(kMaxKeyfileSize, '#'));

    for (const auto& file : fs::directory_iterator(folder.path())) {
        const std::string name = file.path().filename().string();
        ProfileFacts facts;
        const bool valid = ReadKeyfile(folder.path(), name, facts);
        EXPECT_EQ(valid, name == "06-empty.nmconnection" || name == "99-good.nmconnection") << name;
        // A failed read still leaves the kind NotDialUp, so a caller that ignores the result sees
        // no entry.
        if (!valid) {
            EXPECT_EQ(facts.kind, ProfileKind::NotDialUp) << name;
        }
    }

    UseFolder(folder.path());
    ASSERT_TRUE(ras.LoadEntries());
    EXPECT_EQ(ras.EntryCount(), 1u);
    CMyRas::UserName user;
    CMyRas::ServiceName service;
    EXPECT_TRUE(ras.FindPppoeEntry(user, &service));
    EXPECT_EQ(user, "survivor");
    EXPECT_EQ(service, "still-found");
}

// Each refused name is a path and not a plain file name. The escaping one leads to a real profile
// in another folder, so a read that followed it would succeed and show as the user "outside".
TEST_F(Profiles, NamesThatAreNoPlainFileNamesAreNotRead) {
    test::TempFolder folder;
    folder.Write("dsl", PppoeText("inside", "svc"));
    fs::create_directory(folder.path() + "/sub");
    test::TempFolder other;
    other.Write("dsl", PppoeText("outside", "svc"));
    const std::string escape = "../" + fs::path(other.path()).filename().string() + "/dsl";
    for (const std::string& name : {escape, std::string("sub/../dsl"), std::string(".."),
                                    std::string("."), std::string(""), other.path() + "/dsl"}) {
        ProfileFacts facts;
        EXPECT_FALSE(ReadKeyfile(folder.path(), name, facts)) << name;
        EXPECT_FALSE(ReadEntry(name, facts)) << name;
    }
    ProfileFacts facts;
    EXPECT_TRUE(ReadKeyfile(folder.path(), "dsl", facts));
}

// The missing folder and the path of a file that is no folder both fail the load. When a load
// succeeded before, the failed one drops its entries: the count is 0, every look-up fails, and
// each output is emptied.
TEST_F(Profiles, MissingOrUnreadableFolderFindsNothing) {
    // A fresh reader, and one whose earlier load is replaced by the failed one.
    test::TempFolder good;
    good.Write("dsl", PppoeText("earlier", "svc"));
    good.Write("vpn", VpnText("org.freedesktop.NetworkManager.l2tp", "u", "g"));
    for (const std::string& folder :
         {std::string("/nonexistent/quvo-profiles"), kFixtures + "/mixed/dsl-home.nmconnection"}) {
        for (const bool loadedBefore : {false, true}) {
            CMyRas reader;
            if (loadedBefore) {
                UseFolder(good.path());
                ASSERT_TRUE(reader.LoadEntries());
            }
            UseFolder(folder);
            EXPECT_FALSE(reader.LoadEntries()) << folder;
            EXPECT_EQ(reader.EntryCount(), 0u);
            CMyRas::UserName user("stale");
            CMyRas::ServiceName service("stale");
            EXPECT_FALSE(reader.FindPppoeEntry(user, &service));
            EXPECT_TRUE(user.empty() && service.empty());
            user = "stale";
            EXPECT_FALSE(reader.FindPptpEntry(user));
            EXPECT_TRUE(user.empty());
            user = "stale";
            service = "stale";
            EXPECT_FALSE(reader.FindL2tpEntry(user, &service));
            EXPECT_TRUE(user.empty() && service.empty());
            EXPECT_FALSE(reader.HasVpnEntry(5));
        }
    }
}

// Look-ups before any load fail and empty their outputs. After the load, a null service pointer is
// accepted and only the user is filled.
TEST_F(Profiles, LookUpsNeedALoadAndLeaveAbsentOutputsAlone) {
    UseFolder(kFixtures + "/mixed");
    CMyRas::UserName user("stale");
    CMyRas::ServiceName service("stale");
    EXPECT_FALSE(ras.FindPppoeEntry(user, &service)); // no LoadEntries yet
    EXPECT_TRUE(user.empty() && service.empty());
    EXPECT_FALSE(ras.HasVpnEntry(4));

    ASSERT_TRUE(ras.LoadEntries());
    EXPECT_TRUE(ras.FindPppoeEntry(user, nullptr));
    EXPECT_EQ(user, "home@isp.example");
    EXPECT_TRUE(ras.FindL2tpEntry(user, nullptr));
    EXPECT_EQ(user, "l2tp-user");
}

// A look-up reads the stored file again rather than keeping its values: an edit after the load is
// seen, and a removed file makes the look-up fail.
TEST_F(Profiles, EveryLookUpReadsTheProfileAgain) {
    test::TempFolder folder;
    const std::string dsl = folder.Write("dsl", PppoeText("first", "svc"));
    UseFolder(folder.path());
    ASSERT_TRUE(ras.LoadEntries());
    CMyRas::UserName user;
    folder.Write("dsl", PppoeText("changed", "svc"));
    EXPECT_TRUE(ras.FindPppoeEntry(user, nullptr));
    EXPECT_EQ(user, "changed");
    fs::remove(dsl);
    EXPECT_FALSE(ras.FindPppoeEntry(user, nullptr));
    EXPECT_EQ(ras.EntryCount(), 1u); // the stored names stay until the next load
}

TEST_F(Profiles, ValuesAreDecodedAndCutToTheirFields) {
    struct Case {
        std::string text;
        std::string user;
        std::string serviceOrServer;
        bool l2tp = false;
    };
    const std::string longUser(300, 'u');
    const std::string longService(200, 's');
    const Case cases[] = {
        {PppoeText(longUser, longService), std::string(256, 'u'), std::string(128, 's')},
        {VpnText("org.freedesktop.NetworkManager.l2tp", longUser, longService),
         std::string(256, 'u'), std::string(128, 's'), true},
        {PppoeText("", "only-service"), "", "only-service"}, // no user name saved
        {"[pppoe]\nservice=no-user-key\n", "", "no-user-key"},
        {PppoeText("\\sspace\\ttab\\\\back\\nline", "svc"), " space\ttab\\back\nline", "svc"},
        {PppoeText("broken\\qescape", "svc"), "", "svc"}, // a bad escape spoils the value only
        {PppoeText("ends-in\\", "svc"), "", "svc"},
        {"[pppoe]\r\nusername=crlf\r\nservice=crlf-svc\r\n", "crlf", "crlf-svc"},
        {"  [pppoe]  \n  username  =   spaced  \n", "spaced  ", ""},
        {"[pppoe]\nusername=first\nusername[fr]=locale\nusername=last\n", "last", ""},
        {"[pppoe]\nusername=a\n[ipv4]\nusername=other-group\n[pppoe]\nservice=again\n", "a",
         "again"},
        {"[vpn]\nuser=v\ngateway=10.0.0.1\n[pppoe]\nusername=p\n", "p", ""}, // PPPoE first
        {"[pppoe]\nusername=\xc3\xa9l\xc3\xa8ve\n", "\xc3\xa9l\xc3\xa8ve", ""},
    };
    for (const Case& c : cases) {
        test::TempFolder folder;
        folder.Write("profile", c.text);
        UseFolder(folder.path());
        ASSERT_TRUE(ras.LoadEntries()) << c.text;
        CMyRas::UserName user;
        CMyRas::ServiceName service;
        // The flag picks the L2TP look-up for the VPN case, since a PPPoE look-up would not match
        // that profile.
        if (c.l2tp)
            EXPECT_TRUE(ras.FindL2tpEntry(user, &service)) << c.text;
        else
            EXPECT_TRUE(ras.FindPppoeEntry(user, &service)) << c.text;
        EXPECT_EQ(user, c.user) << c.text;
        EXPECT_EQ(service, c.serviceOrServer) << c.text;
    }
}

// Whether `needle` lies in the process's writable anonymous memory: the heaps, including
// freed blocks, and anonymous mappings; not the stacks' [stack] nor any file's mapping.
// /proc/self/mem is read rather than the memory itself, so freed blocks can be looked at.
bool InAnonymousMemory(std::string_view needle) {
    // Static, so the 1 MiB buffer is not placed on the stack.
    static char chunk[1 << 20];
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0)
        return false;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    bool found = false;
    while (!found && std::getline(maps, line)) {
        unsigned long start = 0, end = 0, offset = 0, inode = 0;
        char perms[5] = {};
        char dev[16] = {};
        int pathAt = 0;
        // %n records where the path column begins and is not counted in the result, so fewer than
        // 6 fields means a line that cannot be parsed.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %lx %15s %lu %n", &start, &end, perms, &offset,
                        dev, &inode, &pathAt) < 6)
            continue;
        const std::string_view path =
            std::string_view(line).substr(static_cast<std::size_t>(pathAt));
        // Keeps read-write mappings with no inode whose path is empty or "[heap]". File mappings,
        // [stack] and the other named ranges are skipped.
        if (perms[0] != 'r' || perms[1] != 'w' || inode != 0 || (!path.empty() && path != "[heap]"))
            continue;
        if (end - start > (512ul << 20)) // sanitizer shadow and reserved ranges
            continue;
        for (unsigned long at = start; at < end && !found;) {
            const std::size_t want = std::min<unsigned long>(sizeof chunk, end - at);
            // /proc/self/mem is addressed by virtual address, so the mapping's own address is the
            // file offset.
            const ssize_t got = pread(mem, chunk, want, static_cast<off_t>(at));
            if (got <= 0)
                break;
            found = memmem(chunk, static_cast<std::size_t>(got), needle.data(), needle.size()) !=
                    nullptr;
            // Stops at a short read or at the mapping's end; otherwise the next read would go past
            // the range.
            if (static_cast<std::size_t>(got) < want || at + static_cast<unsigned long>(got) >= end)
                break;
            // Steps back by the needle's length, so a needle split across two chunks lies whole in
            // the next read. With a 1 MiB chunk and a 21-byte needle, the next read starts 21
            // bytes before the previous end.
            at += static_cast<unsigned long>(got) - needle.size(); // overlap across chunk ends
        }
    }
    close(mem);
    return found;
}

// The shared reader loads the mixed fixtures and runs every look-up. After that, no secret may
// appear in the reader's own bytes, in the returned user or service, or anywhere in anonymous
// memory.
TEST_F(Profiles, NoSecretStaysInTheReadersMemory) {
    // Every secret of the fixture profiles, as the files hold them.
    static constexpr const char* kSecrets[] = {
        "wired-8021x-Tq3Zr9", "openvpn-Hw8Lp2Jd",  "pppoe-Vx4Nm7Qs", "second-Jk5Wb1Ze",
        "wifi-Rp6Ty3Gc",      "l2tp-psk-Dc2Fv8Hn", "l2tp-Mb9Xk4Ws",  "pptp-Gs3Ql7Yv"};

    // The scan sees a freed block that was not wiped, which is what a careless reader leaves.
    {
        char canary[] = "quvo-canary-8Rf2Lm5Pz";
        auto block = std::make_unique<char[]>(1000);
        std::memcpy(block.get() + 900, canary, sizeof canary);
        // The empty asm takes the pointer and clobbers memory, so the compiler must keep the copy
        // into the block instead of dropping it as dead before the free.
        asm volatile("" : : "r"(block.get()) : "memory");
        block.reset();
        EXPECT_TRUE(InAnonymousMemory(canary)) << "the memory scan does not see freed blocks";
    }

    UseFolder(kFixtures + "/mixed");
    CMyRas& reader = MyRas();
    ASSERT_TRUE(reader.LoadEntries());
    CMyRas::UserName user;
    CMyRas::ServiceName service;
    ASSERT_TRUE(reader.FindPppoeEntry(user, &service));
    ASSERT_TRUE(reader.FindPptpEntry(user));
    ASSERT_TRUE(reader.FindL2tpEntry(user, &service));
    ASSERT_TRUE(reader.HasVpnEntry(4));

    // These bytes cover only the reader's own storage, not memory it points to; the anonymous
    // memory scan below covers that.
    const std::string_view object(reinterpret_cast<const char*>(&reader), sizeof reader);
    for (const char* secret : kSecrets) {
        EXPECT_EQ(object.find(secret), std::string_view::npos) << secret;
        EXPECT_EQ(user.view().find(secret), std::string_view::npos) << secret;
        EXPECT_EQ(service.view().find(secret), std::string_view::npos) << secret;
        EXPECT_FALSE(InAnonymousMemory(secret)) << secret << " is left in memory";
    }
}

} // namespace
} // namespace quvo
