/*
 * Checks the status tables by size, by sample entries and against the list of standard errors in
 * ERROR_MAP. Adding a standard error or a table row therefore means updating the expectations here
 * too.
 */
#include "dwixruntime/lib/rest/status_maps.h"

#include <gtest/gtest.h>

#include "dwixruntime/bindings/std_errors.h"

namespace peldor::dwixruntime::lib::rest {
namespace {

// Spelled out again rather than shared with the tables, so a changed prefix there makes these
// tests fail.
constexpr const char* kPrefix = "com.tuvora.dwix.std.errors.";

TEST(StatusMapsTest, ErrorsToStatuses) {
  const StatusByError& m = DWIX_TO_HTTP_ERROR_MAP();
  EXPECT_EQ(m.size(), 21u);
  for (const char* unmapped : {"canceled", "error", "unexpected_input", "unverified_peer"}) {
    EXPECT_FALSE(m.contains(std::string(kPrefix) + unmapped)) << unmapped;
  }
  // Every other standard error has a status.
  for (const auto& [id, definition] : bindings::ERROR_MAP()) {
    // The leading dot makes the whole last part match: ".error" fits the id ending in
    // "errors.error" but not internal_server_error, which does have a status.
    const bool unmapped = id.ends_with(".canceled") || id.ends_with(".error") ||
                          id.ends_with(".unexpected_input") || id.ends_with(".unverified_peer");
    // Works both ways: a new standard error without a status fails, and so does a status given to
    // one of the four exceptions.
    EXPECT_EQ(m.contains(id), !unmapped) << id;
  }
  EXPECT_EQ(m.at(std::string(kPrefix) + "concurrent_change"), 409);
  EXPECT_EQ(m.at(std::string(kPrefix) + "timed_out"), 504);
  EXPECT_EQ(m.at(std::string(kPrefix) + "operation_not_found"), 404);
}

TEST(StatusMapsTest, StatusesToErrors) {
  const ErrorByStatus& m = HTTP_TO_DWIX_ERROR_MAP();
  EXPECT_EQ(m.size(), 37u);
  EXPECT_EQ(m.at(418), std::string(kPrefix) + "error");
  EXPECT_EQ(m.at(501), std::string(kPrefix) + "error");
  EXPECT_EQ(m.at(429), std::string(kPrefix) + "service_unavailable");
  EXPECT_EQ(m.at(511), std::string(kPrefix) + "unauthenticated");
  // Catches a misspelt name in the table, which would otherwise form an id unknown to ERROR_MAP.
  for (const auto& [status, id] : m) EXPECT_TRUE(bindings::ERROR_MAP().contains(id)) << status;
}

TEST(StatusMapsTest, SuccessesAndRuntimeMessages) {
  EXPECT_EQ(SUCCESSFUL_STATUS_CODES(), (std::vector<int>{200, 201, 202, 204, 304}));
  const ErrorByMessage& m = runtimePropertiesToDwixErrorMap();
  EXPECT_EQ(m.size(), 4u);
  EXPECT_EQ(m.at("dwix.protocol.server.rest.unsupported_media_type"),
            std::string(kPrefix) + "invalid_request");
  EXPECT_EQ(m.at("dwix.protocol.server.rest.response.not_structure"),
            std::string(kPrefix) + "internal_server_error");
}

}  // namespace
}  // namespace peldor::dwixruntime::lib::rest
