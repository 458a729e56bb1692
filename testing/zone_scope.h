// For tests: the process's local time zone set through TZ for one scope, the earlier setting put
// back at its end. TZ is process-wide: only for tests that run no other thread reading it.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace peldor::testing {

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
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace peldor::testing
