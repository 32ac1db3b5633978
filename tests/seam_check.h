#pragma once

// Fails the test that leaves a seam set: every seam registers itself (seam.h), so one that a
// test set and no guard put back is named here, in that test, not found in some later one.
#include "seam_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace varnel::test {

class SeamsLeftSetCheck final : public ::testing::EmptyTestEventListener {
    // End events come in reverse order: this runs before the printer reports the test.
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::string names;
        for (const std::string& name : seam_registry::LeftSet())
            names += (names.empty() ? "" : ", ") + name;
        if (names.empty())
            return;
        ADD_FAILURE() << "seams left set after the test: " << names;
        seam_registry::ResetAll();
    }
};

// After InitGoogleTest.
inline void CheckNoSeamLeftSet() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SeamsLeftSetCheck);
}

} // namespace varnel::test
