#include "main/settings_checks.h"

#include <gtest/gtest.h>

namespace peldor {
namespace {

TEST(SettingsChecksTest, PeerPorts) {
  EXPECT_FALSE(CheckPeerPort(1));
  EXPECT_FALSE(CheckPeerPort(65535));
  EXPECT_EQ(CheckPeerPort(0).Text(), "0 is not a port of a server (1 to 65535)");
  EXPECT_TRUE(CheckPeerPort(65536));
}

}  // namespace
}  // namespace peldor
