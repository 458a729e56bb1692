/*
 * Checks the status filter, the record filter and the listed form on records built in memory, with
 * no store behind them. A helper makes a minimal record, and a test then sets on it the further
 * fields it is about. The listing test plants a password and a token, then expects the listed form
 * to hold neither.
 */
#include "dwix/util/endpoint_info.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace peldor::dwix::util {
namespace {

// Port, authentication and status reason are not set here, so a test can count on their absence
// until it sets them itself.
dbs::EndpointSpec Endpoint(dbs::DbID id, std::string name, std::string format,
                           const dbs::EndpointStatus& status) {
  dbs::EndpointSpec spec;
  spec.Id = id;
  spec.Config.Uri = "http://127.0.0.1";
  spec.Config.Name = std::move(name);
  spec.Config.DataFormat = dbs::PushDataFormat(std::move(format));
  spec.Config.Status = status;
  return spec;
}

TEST(ValidateStatusFilterTest, OnlyTheThreeStatusesInCapitalsPass) {
  for (const char* status : {"DISABLED", "ENABLED", "INVALID"}) {
    EXPECT_FALSE(ValidateStatusFilter(status)) << status;
  }
  // These texts break the byte-for-byte comparison in different ways: letter case, an unknown word
  // and a leading blank.
  for (const char* status : {"enabled", "Enabled", "EXPIRED", " ENABLED"}) {
    auto refused = ValidateStatusFilter(status);
    // Stops the test on a missing refusal, because the lines below reach through the optional.
    ASSERT_TRUE(refused) << status;
    EXPECT_EQ(refused->ErrorType, "INVALID_ARGUMENT");
    EXPECT_EQ(refused->MsgId, "com.tuvora.peldor.endpoint_invalid_status_filter");
    ASSERT_TRUE(refused->MapString);
    EXPECT_EQ(std::get<std::string>(refused->MapString->at("status").value()), status);
  }
}

TEST(FilterMatchTest, EachGivenFieldMustMatchAndOnlyTheFormatIgnoresCase) {
  const dbs::EndpointSpec spec = Endpoint(1, "ep", "MORRANT", dbs::EndpointStatusEnabled);
  struct Case {
    const char *name, *format, *status;
    bool match;
  };
  // The rows run against the record ep, MORRANT, ENABLED. "e" fails because a name is compared
  // whole and not as a prefix; "EP" fails while "Morrant" passes, because letter case is ignored
  // for the format alone.
  const Case cases[] = {
      {"", "", "", true},          {"ep", "morrant", "ENABLED", true},
      {"", "Morrant", "", true},   {"EP", "", "", false},
      {"e", "", "", false},        {"", "csv", "", false},
      {"", "", "DISABLED", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FilterMatch(spec, c.name, c.format, c.status), c.match)
        << c.name << "|" << c.format << "|" << c.status;
  }
}

TEST(DbsPushSpecsToEndpointInfosTest, ListsEveryFieldButTheSecrets) {
  dbs::EndpointSpec basic = Endpoint(3, "b", "MORRANT", dbs::EndpointStatusInvalid);
  basic.Config.Port = 2878;
  // Holds a basic record and a token at once, so the listing has two secrets to leave out while
  // the user name u2 still comes through.
  basic.Config.AuthData = dbs::AuthSpec{dbs::BasicAuth{"u2", "pw-Z3"}, "tok-Q7"};
  basic.Config.StatusReason = "dial tcp 127.0.0.1:2878: connect: connection refused";
  dbs::EndpointSpec token = Endpoint(4, "t", "MORRANT", dbs::EndpointStatusEnabled);
  token.Config.AuthData = dbs::AuthSpec{std::nullopt, "tok-Q7"};
  const dbs::EndpointSpec unsaved = Endpoint(0, "n", "MORRANT", dbs::EndpointStatusDisabled);

  const std::vector<dbs::EndpointSpec> specs = {basic, token, unsaved};
  // Record 3 finds its count 2, record 4 has no entry and reads "0", and the entry "9" belongs to
  // no record and must not add one.
  auto infos = DbsPushSpecsToEndpointInfos(specs, {{"3", 2}, {"9", 5}});
  ASSERT_EQ(infos.size(), 3u);

  EXPECT_EQ(infos[0].Id, "3");
  EXPECT_EQ(infos[0].Uri, "http://127.0.0.1");
  EXPECT_EQ(infos[0].Port, "2878");
  EXPECT_EQ(infos[0].Name, "b");
  EXPECT_EQ(infos[0].PushDataFormat, "MORRANT");
  EXPECT_EQ(infos[0].Status.value, "INVALID");
  EXPECT_EQ(infos[0].StatusReason, basic.Config.StatusReason);
  EXPECT_EQ(infos[0].AcqspecCount, "2");
  ASSERT_TRUE(infos[0].AuthData);
  ASSERT_TRUE(infos[0].AuthData->Basic);
  EXPECT_EQ(infos[0].AuthData->Basic->Username, "u2");
  EXPECT_EQ(infos[0].AuthData->Basic->Password, "");
  EXPECT_FALSE(infos[0].AuthData->Token);

  EXPECT_EQ(infos[1].Id, "4");
  EXPECT_FALSE(infos[1].Port);
  EXPECT_FALSE(infos[1].AuthData);
  EXPECT_FALSE(infos[1].StatusReason);
  EXPECT_EQ(infos[1].AcqspecCount, "0");

  EXPECT_EQ(infos[2].Id, "");
  EXPECT_EQ(infos[2].Status.value, "DISABLED");
}

}  // namespace
}  // namespace peldor::dwix::util
