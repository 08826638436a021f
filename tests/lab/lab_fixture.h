// A test fixture that builds its own lab and runs the test body inside the lab's PC namespace.
#pragma once

#include "lab_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace labtest {

class LabTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!IsRoot()) {
            GTEST_SKIP() << "lab tests need root to build network namespaces; run them as root";
        }
    }

    void TearDown() override {
        pc_.reset(); // leave the namespace before the lab goes
        lab_.reset();
    }

    // Builds a lab with "quvo-lab up" arguments and moves this thread into its PC namespace.
    bool Build(const std::vector<std::string>& upArgs) {
        pc_.reset();
        lab_ = std::make_unique<Lab>(upArgs);
        if (!lab_->ok()) {
            ADD_FAILURE() << lab_->error();
            return false;
        }
        pc_ = std::make_unique<InNamespace>(*lab_, "pc");
        if (!pc_->ok() || !InLabNamespace()) {
            ADD_FAILURE() << "could not enter the lab's PC namespace";
            return false;
        }
        return true;
    }

    const Lab& lab() const { return *lab_; }

    std::unique_ptr<Lab> lab_;
    std::unique_ptr<InNamespace> pc_;
};

} // namespace labtest
