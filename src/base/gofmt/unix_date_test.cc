#include "base/gofmt/unix_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace peldor::base::gofmt {
namespace {

// Sets TZ for one test and puts the previous value back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(LocalUnixDate, WritesGoLayoutInTheLocalZone) {
  const struct {
    const char* zone;
    int64_t seconds;
    const char* want;
  } cases[] = {
      {"UTC", 1714567496, "Wed May  1 12:44:56 UTC 2024"},
      {"UTC", 1709647389, "Tue Mar  5 14:03:09 UTC 2024"},
      {"UTC", 1703980800, "Sun Dec 31 00:00:00 UTC 2023"},
      {"EST5EDT", 1714567496, "Wed May  1 08:44:56 EDT 2024"},
  };
  for (const auto& c : cases) {
    ZoneScope zone(c.zone);
    EXPECT_EQ(LocalUnixDate(FromUnix(c.seconds)), c.want) << c.zone << " " << c.seconds;
  }
}

}  // namespace
}  // namespace peldor::base::gofmt
