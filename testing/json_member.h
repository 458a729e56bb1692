// For tests that look into recorded JSON bodies: one member, found by its path of keys.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/json/parse.h"
#include "base/json/write.h"

namespace peldor::testing {

// The member at `path` of the JSON text `body`, written as JSON; "<missing>" when a key is absent.
// A body that is not JSON fails the test.
inline std::string JsonMember(const std::string& body,
                              std::initializer_list<std::string_view> path) {
  auto [v, err] = base::json::Parse(body);
  EXPECT_FALSE(err) << err.Text();
  const base::json::Value* at = &v;
  for (std::string_view key : path) {
    at = at->Find(key);
    if (at == nullptr) return "<missing>";
  }
  return base::json::Write(*at);
}

}  // namespace peldor::testing
