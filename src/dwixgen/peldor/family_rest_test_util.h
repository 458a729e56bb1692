// The REST metadata every operation of the API's services carries, checked against the services'
// own tables: each declared error has its status, unauthenticated's challenge travels in
// "WWW-Authenticate", and the success status follows the method.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixruntime/core/provider.h"

namespace peldor::dwixgen::peldor {

// The HTTP status of each standard error the services may declare.
inline const std::map<std::string, int64_t, std::less<>>& FamilyErrorStatuses() {
  // Built on the first call and deliberately left undestroyed, so the returned reference stays
  // valid until the process ends.
  static const auto* const statuses = new std::map<std::string, int64_t, std::less<>>{
      {"com.tuvora.dwix.std.errors.error", 500},
      {"com.tuvora.dwix.std.errors.invalid_argument", 400},
      {"com.tuvora.dwix.std.errors.not_found", 404},
      {"com.tuvora.dwix.std.errors.service_unavailable", 503},
      {"com.tuvora.dwix.std.errors.unable_to_allocate_resource", 500},
      {"com.tuvora.dwix.std.errors.unauthenticated", 401},
      {"com.tuvora.dwix.std.errors.unauthorized", 403},
  };
  return *statuses;
}

// A failed ASSERT returns from this helper alone, and the calling test goes on after it.
inline void ExpectFamilyRestMetadata(const dwixruntime::core::ApiInterface& service) {
  // An empty method stands for an operation without a REST form, whose success code is 0.
  // Otherwise the method decides: a POST must report 201, a DELETE 204.
  const std::map<std::string, int64_t, std::less<>> successByMethod = {
      {"", 0}, {"GET", 200}, {"POST", 201}, {"DELETE", 204}, {"PATCH", 204}};
  const dwixruntime::core::InterfaceDefinition definition = service.Definition();
  for (const auto& [operation, methodId] : definition.MethodIdentifiers()) {
    SCOPED_TRACE(service.Identifier().Name() + "." + operation);
    const auto* metadata = MethodMetadata(service, operation);
    ASSERT_NE(metadata, nullptr);
    const auto& rest = metadata->RestMetadata();
    // Equal sizes, together with the lookup of each declared error below, mean that the two maps
    // have the same keys.
    ASSERT_EQ(rest.ErrorCodeMap().size(), metadata->ErrorBindingMap().size());
    for (const auto& [error, binding] : metadata->ErrorBindingMap()) {
      auto status = rest.ErrorCodeMap().find(error);
      ASSERT_NE(status, rest.ErrorCodeMap().end()) << error;
      ASSERT_TRUE(FamilyErrorStatuses().contains(error)) << error;
      EXPECT_EQ(status->second, FamilyErrorStatuses().at(error)) << error;
    }
    // The whole map is compared, so a header declared for another error fails as well.
    EXPECT_EQ(rest.ErrorHeadersNameMap(),
              (dwixruntime::protocol::HeaderNameMaps{{"com.tuvora.dwix.std.errors.unauthenticated",
                                                      {{"challenge", "WWW-Authenticate"}}}}));
    // A method outside the table, such as PUT, stops here before at() would throw.
    ASSERT_TRUE(successByMethod.contains(rest.HttpMethod())) << rest.HttpMethod();
    EXPECT_EQ(rest.SuccessCode(), successByMethod.at(rest.HttpMethod()));
    // Method and URL go together: both are set or both are empty.
    EXPECT_EQ(rest.HttpMethod().empty(), rest.UrlTemplate().empty());
    EXPECT_EQ(rest.Fields().size(), metadata->InputType()->Fields().size());
  }
}

}  // namespace peldor::dwixgen::peldor
