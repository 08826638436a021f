// A lab fixture for the adapter tests: the test body runs in the lab's PC namespace, and
// commands can be run in any of the lab's namespaces.
#pragma once

#include "lab_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quvo::testing {

class AdapterLab : public labtest::LabTest {
protected:
    // Builds a lab without the router simulator (nothing here speaks to it) and enters its
    // PC namespace.
    bool BuildLab(std::vector<std::string> upArgs) {
        upArgs.push_back("--no-routersim");
        return Build(upArgs) && labtest::InLabNamespace();
    }
    // Runs a command in one of the lab's namespaces; a failure fails the test.
    bool In(const std::string& which, const std::vector<std::string>& command) {
        std::vector<std::string> args = {which};
        args.insert(args.end(), command.begin(), command.end());
        const labtest::CommandResult r = lab().Script("exec", args);
        EXPECT_EQ(r.status, 0) << r.output;
        return r.status == 0;
    }
    std::string Output(const std::string& which, const std::vector<std::string>& command) {
        std::vector<std::string> args = {which};
        args.insert(args.end(), command.begin(), command.end());
        return lab().Script("exec", args).output;
    }
    // A second cable inside the PC: the veth pair pc1p and pc1, both in the PC namespace and
    // listed after eth0 (the peer pc1p first, without an address), pc1 with the address and a
    // default route of a higher metric than eth0's.
    bool AddSecondInterface(const std::string& addressWithPrefix, const std::string& gateway) {
        return In("pc", {"ip", "link", "add", "pc1", "type", "veth", "peer", "name", "pc1p"}) &&
               In("pc", {"ip", "link", "set", "pc1p", "up"}) &&
               In("pc", {"ip", "link", "set", "pc1", "up"}) &&
               In("pc", {"ip", "addr", "add", addressWithPrefix, "dev", "pc1"}) &&
               In("pc",
                  {"ip", "route", "add", "default", "via", gateway, "dev", "pc1", "metric", "50"});
    }
};

} // namespace quvo::testing
