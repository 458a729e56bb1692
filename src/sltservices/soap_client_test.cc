/*
 * Checks the client factory without a server: one test reads back the built address, the other
 * finds the certificate setting in the client's JSON form.
 */
#include "sltservices/soap_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace peldor::sltservices {
namespace {

TEST(CreateSoapClientTest, BaseAddress) {
  EXPECT_EQ(CreateSoapClient("::1", 443)->URL().buffer(), "https://[::1]:443");
  EXPECT_EQ(CreateSoapClient("mgmt.example", 8443)->URL().buffer(), "https://mgmt.example:8443");
  EXPECT_EQ(CreateSoapClient("10.0.0.1", 443)->URL().buffer(), "https://10.0.0.1:443");
}

TEST(CreateSoapClientTest, VerificationIsOffOnlyForThisMachine) {
  struct Case {
    const char* host;
    bool insecure;
  } cases[] = {
      {"localhost", true},     {"localhost6", true}, {"127.0.0.1", true},
      {"127.3.2.1", true},     {"::1", true},        {"LOCALHOST", false},
      {"mgmt.example", false}, {"10.0.0.1", false},  {"fe80::1", false},
  };
  for (const Case& c : cases) {
    auto [saved, err] = CreateSoapClient(c.host, 443)->MarshalJSON();
    ASSERT_FALSE(err);
    EXPECT_THAT(saved,
                ::testing::HasSubstr(c.insecure ? "\"Insecure\":true" : "\"Insecure\":false"))
        << c.host;
  }
}

}  // namespace
}  // namespace peldor::sltservices
