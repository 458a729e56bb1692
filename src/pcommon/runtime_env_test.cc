/*
 * Checks the environment predicates and how the first non-empty value is remembered, and that an
 * event keeps its arguments. The remembered value belongs to the process and cannot be reset from
 * here.
 */
#include "pcommon/runtime_env.h"

#include <gtest/gtest.h>

#include "pcommon/tracker_event.h"

namespace peldor::pcommon {
namespace {

TEST(RuntimeEnvTest, Tests) {
  struct Case {
    const char* env;
    bool oap;
    bool sltsa;
  };
  // The predicates differ on white space: " OrlakAgentPlatform" is not trimmed before the exact
  // comparison, while "\t\n" is trimmed to empty.
  const Case cases[] = {
      {"", false, true},
      {"  ", false, true},
      {"\t\n", false, true},
      {"OrlakAgentPlatform", true, false},
      {"orlakagentplatform", false, false},
      {" OrlakAgentPlatform", false, false},
      {"cache", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsEnvOAP(c.env), c.oap) << "'" << c.env << "'";
    EXPECT_EQ(IsEnvSLTSA(c.env), c.sltsa) << "'" << c.env << "'";
  }
  EXPECT_TRUE(IsOapApplianceOnPrem("onprem"));
  EXPECT_FALSE(IsOapApplianceOnPrem("OnPrem"));
}

// Needs a process in which no earlier call has seen a non-empty value, or the first expectation
// fails.
TEST(RuntimeEnvTest, RememberedOnceNotEmpty) {
  unsetenv("PELDOR_RUNTIME_ENV");
  EXPECT_EQ(GetRuntimeEnv(), "");
  setenv("PELDOR_RUNTIME_ENV", "OrlakAgentPlatform", 1);
  EXPECT_EQ(GetRuntimeEnv(), "OrlakAgentPlatform");
  setenv("PELDOR_RUNTIME_ENV", "other", 1);
  EXPECT_EQ(GetRuntimeEnv(), "OrlakAgentPlatform");
  unsetenv("PELDOR_RUNTIME_ENV");
}

TEST(TrackerEventTest, HoldsItsArguments) {
  RsrcId vm{"VM", "vm-1", "moid"};
  RsrcId from{"HOST", "host-1", "moid"};
  RsrcId to{"HOST", "host-2", "moid"};
  TrackerEvent e = NewTrackerEvent(TEventAttributeUpdate, vm, false, from, to);
  EXPECT_EQ(e.EventID, 3);
  EXPECT_EQ(e.ObjectID, vm);
  EXPECT_FALSE(e.IsProvider);
  EXPECT_EQ(e.ProviderID, from);
  EXPECT_EQ(e.ProviderID2, to);
  // Pins the numbers of the enumerators as well as their names.
  EXPECT_EQ(TEventAvailable, 0);
  EXPECT_EQ(TEventTempUnavailable, 1);
  EXPECT_EQ(TEventUnavailable, 2);
}

}  // namespace
}  // namespace peldor::pcommon
