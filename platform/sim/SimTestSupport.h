// Glue between the simulated platform and GoogleTest: the scripted user's failures become test
// failures, and a test that queued a script it never used fails too.
#pragma once

#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::sim {

inline void ReportFailuresToGtest(SimPlatform& os) {
    os.user().setUnscriptedHandler([](const std::string& what) { ADD_FAILURE() << what; });
}

// A test fixture with a platform `os` whose failures are reported to GoogleTest.
class SimTest : public ::testing::Test {
  protected:
    SimTest() { ReportFailuresToGtest(os); }
    void TearDown() override {
        for (const std::string& script : os.user().pendingScripts()) {
            ADD_FAILURE() << "script never used: " << script;
        }
    }

    SimPlatform os;
};

} // namespace qm::sim
