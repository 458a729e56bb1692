/*
 * Checks how the models turn into JSON, come back from it and are validated. One test marshals
 * values built in place and compares the exact text, one runs a table of mostly parsed JSON
 * literals through Validate, and the last unpacks the composite error into its separate messages.
 * No state is shared between the tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/encode.h"
#include "sltdiscoveryagent/models/error.h"
#include "sltdiscoveryagent/models/host.h"
#include "sltdiscoveryagent/models/precheck_result.h"
#include "sltdiscoveryagent/models/saltrim.h"
#include "sltdiscoveryagent/models/saltrim_info.h"
#include "sltdiscoveryagent/models/security_token.h"
#include "sltdiscoveryagent/models/trusted_roots.h"

namespace peldor::sltdiscoveryagent::models {
namespace {

// Decodes into a default model, so a member missing from the text stays absent for Validate to
// find. The expectation is not fatal: after a decoding error the test is marked failed, but the
// model is still returned.
template <class M>
M Parse(std::string_view json) {
  M model;
  base::Error err = UnmarshalBinary(json, model);
  EXPECT_FALSE(err) << err.Text();
  return model;
}

TEST(ModelsTest, RequiredMembersAreWrittenAsNullAndOthersLeftOutWhenEmpty) {
  EXPECT_EQ(base::json::Marshal(Saltrim{}).value,
            R"({"endpointUrl":null,"hostnameOrIp":null,"id":null,"port":null,)"
            R"("trustedThumbprint":null})");
  EXPECT_EQ(base::json::Marshal(SecurityToken{}).value, "{}");
  // An account that is present but empty is written as {}, as both its members are omitempty; an
  // absent account would give null.
  EXPECT_EQ(base::json::Marshal(PrecheckResult{KxqAccount{}, ""}).value, R"({"kxqAccount":{}})");
  EXPECT_EQ(base::json::Marshal(TrustedRoots{std::vector<std::string>{}, std::nullopt}).value,
            R"({"certificates":[],"crls":null})");
}

TEST(ModelsTest, ValidateChecksPresenceOfRequiredMembersOnly) {
  struct Case {
    std::string name;
    base::Error err;
    bool fails;
  };
  // The table's initializers already parse and validate, so the loop below just compares outcomes.
  // An empty list, an empty string and port 0 count as present; a missing or null member does not.
  const Case cases[] = {
      {"roots with empty crls", Validate(Parse<TrustedRoots>(R"({"certificates":[],"crls":[]})")),
       false},
      {"roots without crls", Validate(Parse<TrustedRoots>(R"({"certificates":["pem"]})")), true},
      {"saltrim with empty thumbprint",
       Validate(Parse<Saltrim>(
           R"({"endpointUrl":"","hostnameOrIp":"h","id":"abc","port":0,"trustedThumbprint":{}})")),
       false},
      {"saltrim without port",
       Validate(Parse<Saltrim>(
           R"({"endpointUrl":"u","hostnameOrIp":"h","id":"abc","trustedThumbprint":{}})")),
       true},
      {"error with null status",
       Validate(Parse<Error>(R"({"code":1,"message":"m","status":null})")), true},
      {"token without members", Validate(SecurityToken{}), false},
      {"hosts skip absent elements", Validate(Parse<Hosts>(R"([null,{"name":"h1","port":443}])")),
       false},
      {"hosts with a broken element", Validate(Parse<Hosts>(R"([{"name":"h1"}])")), true},
      {"register without account",
       Validate(Parse<SaltrimInfoToRegister>(
           R"({"adminPassword":"p","adminUserName":"u","hostnameOrIp":"h","port":1,)"
           R"("trustedThumbprint":{}})")),
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<bool>(c.err), c.fails) << c.name;
    if (c.fails) {
      EXPECT_EQ(c.err.Text(), "validation failure list") << c.name;
    }
  }
}

TEST(ModelsTest, FailuresNameTheMembersInOrder) {
  base::Error err = Validate(Saltrim{});
  ASSERT_TRUE(err);
  std::vector<std::string> texts;
  // The composite error holds one entry per missing member, which makes five for an empty Saltrim.
  for (const base::Error& e : err.As<base::openapi::CompositeValidationError>()->Errors) {
    texts.push_back(e.Text());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"endpointUrl in body is required",
                                             "hostnameOrIp in body is required",
                                             "id in body is required", "port in body is required",
                                             "trustedThumbprint in body is required"}));
}

}  // namespace
}  // namespace peldor::sltdiscoveryagent::models
