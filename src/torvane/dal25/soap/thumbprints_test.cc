/*
 * Checks which key an address ends up under and how files of thumbprints are read into the store.
 * Set and Get are called with different spellings of one address, so both have to add the default
 * port the same way. The load test fills one store from several paths in turn, so a lookup depends
 * on the loads before it.
 */
#include "torvane/dal25/soap/thumbprints.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/tls_ca.h"

namespace peldor::torvane::dal25::soap {
namespace {

TEST(ThumbprintsTest, HostsWithoutAPortMean443) {
  struct Case {
    std::string host;
    std::string want;
  } cases[] = {
      {"h", "h:443"},         {"h:8443", "h:8443"},         {"[::1]", "[::1]:443"},
      {"[::1]:9", "[::1]:9"}, {"10.0.0.1", "10.0.0.1:443"},
  };
  for (const Case& c : cases) EXPECT_EQ(HostWithPort(c.host), c.want) << c.host;

  Thumbprints t;
  t.Set("h", "T");
  EXPECT_EQ(t.Get("h:443"), "T");
  EXPECT_EQ(t.Get("h"), "T");
  EXPECT_EQ(t.Get("h:444"), "");
  t.Set("[::1]", "V6");
  EXPECT_EQ(t.Get("[::1]:443"), "V6");
  t.Set("h:443", "");
  EXPECT_EQ(t.Get("h"), "");
}

TEST(ThumbprintsTest, LoadsFilesOfHostAndThumbprintLines) {
  testing::TempDir dir;
  const std::string file = dir.File("thumbprints");
  std::ofstream(file) << "h1 T1\nh2:8443 T2\r\njunk\n";
  Thumbprints t;
  // The path that does not exist comes first, so finding h1 proves that loading went on to the
  // next one.
  ASSERT_FALSE(t.Load(dir.File("missing") + ":" + file));
  EXPECT_EQ(t.Get("h1"), "T1");
  EXPECT_EQ(t.Get("h2:8443"), "T2");
  EXPECT_EQ(t.Get("junk"), "");
  EXPECT_FALSE(t.Load(""));

  const std::string long_line = dir.File("long");
  // At 70 KiB (71680 characters) the value makes the h4 line too long to read; loading stops
  // there, so h5 after it is not stored.
  std::ofstream(long_line) << "h3 T3\nh4 " << std::string(70 * 1024, 'A') << "\nh5 T5\n";
  base::Error err = t.Load(long_line);
  EXPECT_THAT(base::ErrorString(err), ::testing::HasSubstr("token too long"));
  EXPECT_EQ(t.Get("h3"), "T3");  // what was read before stays
  EXPECT_EQ(t.Get("h5"), "");

  EXPECT_TRUE(t.Load(dir.path()));  // a directory cannot be read as lines
}

}  // namespace
}  // namespace peldor::torvane::dal25::soap
