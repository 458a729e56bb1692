/*
 * Checks how endpoint records are created and updated, for the most part through tables of named
 * cases. A case takes a valid request or a stored record, changes it through a small function and
 * compares the outcome. Refusals are flattened into one line of text, so the message id and its
 * arguments are compared together. One test also captures the log to see what the authentication
 * rule writes there.
 */
#include "dwix/util/endpoint_spec.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dwix/util/logger.h"
#include "plogger/log_capture.h"

namespace peldor::dwix::util {
namespace {

using dwixgen::peldor::EndpointsAuthSpec;
using dwixgen::peldor::EndpointsBasicAuth;
using dwixgen::peldor::EndpointsCreateSpec;
using dwixgen::peldor::EndpointsStatusEnum;
using dwixgen::peldor::EndpointsUpdateSpec;

// A refusal as "<message id without the prefix> k=v ...", "" for none.
std::string Refusal(const std::optional<common::DwixError>& failure) {
  if (!failure) return "";
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_EQ(failure->ErrorType, "INVALID_ARGUMENT");
  std::string text = failure->MsgId.substr(std::string("com.tuvora.peldor.").size());
  if (failure->MapString) {
    // An argument with an empty value still leaves its name, so "endpoint_uri_invalid uri=" reads
    // differently from a refusal without arguments.
    for (const auto& [name, value] : *failure->MapString) {
      text += " " + name + "=" + std::get<std::string>(value.value());
    }
  }
  return text;
}

// Leaves out the port and the authentication, which the rules allow. As the rest passes, a case
// that breaks one field is refused for that field alone.
EndpointsCreateSpec Valid() {
  EndpointsCreateSpec spec;
  spec.Uri = "http://127.0.0.1";
  spec.Name = "ep";
  spec.PushDataFormat = "MORRANT";
  return spec;
}

// An absent argument leaves the member out, while an empty text sends it empty. The tests need
// both, because the rule counts them alike but stores them differently.
EndpointsAuthSpec Auth(std::optional<std::pair<std::string, std::string>> basic,
                       std::optional<std::string> token) {
  EndpointsAuthSpec auth;
  if (basic) {
    // The basic record has to exist before its members are assigned, since the optional starts
    // empty.
    auth.Basic.emplace();
    auth.Basic->Username = basic->first;
    auth.Basic->Password = basic->second;
  }
  auth.Token = std::move(token);
  return auth;
}

TEST(GetDbsEndpointSpecTest, EachRuleRefusesWithItsMessageAndArguments) {
  struct Case {
    std::string name;
    std::function<void(EndpointsCreateSpec&)> change;
    std::string want;
  };
  // These helpers return functions that hold their argument by value, so a case can call them
  // after the helper's own parameter is gone.
  const auto port = [](std::string p) { return [p](EndpointsCreateSpec& s) { s.Port = p; }; };
  const auto auth = [](EndpointsAuthSpec a) {
    return [a](EndpointsCreateSpec& s) { s.AuthData = a; };
  };
  // Most rows break one rule. "uri before port" breaks two and must name only the uri, which pins
  // the order of the checks. The port rows cover both sides of the range: 0 and -1 are invalid,
  // 65536 is the first one out of range, and the twenty-digit number is invalid because it does
  // not fit 64 bits.
  const std::vector<Case> cases = {
      {"empty uri", [](auto& s) { s.Uri = ""; }, "endpoint_uri_invalid uri="},
      {"uri before port", [](auto& s) { s.Uri = "", s.Port = "x"; }, "endpoint_uri_invalid uri="},
      {"port 0", port("0"), "endpoint_port_invalid port=0"},
      {"port -1", port("-1"), "endpoint_port_invalid port=-1"},
      {"port 80x", port("80x"), "endpoint_port_invalid port=80x"},
      {"port empty", port(""), "endpoint_port_invalid port="},
      {"port beyond 64 bits", port("99999999999999999999"),
       "endpoint_port_invalid port=99999999999999999999"},
      {"port 65536", port("65536"), "endpoint_port_not_in_range port=65536"},
      {"port 70000", port("70000"), "endpoint_port_not_in_range port=70000"},
      {"empty name", [](auto& s) { s.Name = ""; }, "endpoint_name_empty"},
      {"empty authentication", auth(Auth(std::nullopt, std::nullopt)),
       "endpoint_invalid_auth_spec"},
      {"empty token alone", auth(Auth(std::nullopt, "")), "endpoint_invalid_auth_spec"},
      {"basic without password", auth(Auth(std::pair{"u", ""}, std::nullopt)),
       "endpoint_invalid_auth_spec"},
      {"both complete", auth(Auth(std::pair{"u", "pw"}, "tok")), "endpoint_invalid_auth_spec"},
      {"csv", [](auto& s) { s.PushDataFormat = "csv"; },
       "endpoint_invalid_push_data_format pushdataformat=csv"},
      {"empty format", [](auto& s) { s.PushDataFormat = ""; },
       "endpoint_invalid_push_data_format pushdataformat="},
  };
  for (const Case& c : cases) {
    // A fresh request for each case keeps one change from carrying over into the next.
    EndpointsCreateSpec spec = Valid();
    c.change(spec);
    DbsEndpointSpecResult built = GetDbsEndpointSpec(spec);
    EXPECT_EQ(Refusal(built.Failure), c.want) << c.name;
  }
}

TEST(GetDbsEndpointSpecTest, TheAuthenticationRuleLogsWhatIsWrongAndNoSecret) {
  // Has to be in place before the calls below, whose log records it collects.
  plogger::LogCapture log(Loggers());
  EndpointsCreateSpec spec = Valid();
  // Both ways are complete, which takes the "are provided" branch. The two secrets are texts that
  // do not occur in the fixed messages, so finding one in the log would mean it was written out.
  spec.AuthData = Auth(std::pair{"u", "pw-Z3"}, "tok-Q7");
  ASSERT_TRUE(GetDbsEndpointSpec(spec).Failure);
  // Neither way is given, which takes the other branch, "can not be empty".
  spec.AuthData = Auth(std::nullopt, std::nullopt);
  ASSERT_TRUE(GetDbsEndpointSpec(spec).Failure);
  // Taken after both refusals, so the searches for the secrets cover the records of both.
  const std::string text = log.Text();
  EXPECT_NE(text.find("Both AuthSpec.BasicAuth and AuthSpec.Token are provided"),
            std::string::npos);
  EXPECT_NE(text.find("Both AuthSpec.BasicAuth and AuthSpec.Token can not be empty"),
            std::string::npos);
  EXPECT_EQ(text.find("pw-Z3"), std::string::npos);
  EXPECT_EQ(text.find("tok-Q7"), std::string::npos);
}

TEST(GetDbsEndpointSpecTest, AValidSpecBecomesAnEnabledRecord) {
  EndpointsCreateSpec spec = Valid();
  // The highest port that passes, one below the first refused.
  spec.Port = "65535";
  // Sent in lower case so that the format comparison below proves the listed spelling is stored.
  spec.PushDataFormat = "morrant";
  DbsEndpointSpecResult built = GetDbsEndpointSpec(spec);
  ASSERT_FALSE(built.Failure) << Refusal(built.Failure);
  EXPECT_EQ(built.Spec.Id, 0);
  EXPECT_EQ(built.Spec.Config.Uri, "http://127.0.0.1");
  EXPECT_EQ(built.Spec.Config.Port, 65535);
  EXPECT_EQ(built.Spec.Config.Name, "ep");
  EXPECT_FALSE(built.Spec.Config.AuthData);
  EXPECT_EQ(built.Spec.Config.DataFormat, dbs::PushDataFormatMorrant);
  EXPECT_EQ(built.Spec.Config.Status, dbs::EndpointStatusEnabled);
  EXPECT_FALSE(built.Spec.Config.StatusReason);

  // A request without a port has to leave it absent in the record and not turn it into 0.
  built = GetDbsEndpointSpec(Valid());
  ASSERT_FALSE(built.Failure);
  EXPECT_FALSE(built.Spec.Config.Port);
}

TEST(GetDbsEndpointSpecTest, TheStoredAuthenticationKeepsWhatWasSentBesideTheOneThatCounts) {
  struct Case {
    EndpointsAuthSpec given;
    dbs::AuthSpec stored;
  };
  // In the first row the empty password keeps the basic record from counting, yet it is stored
  // beside the token. In the second the empty token does not count and is stored as an empty text,
  // not as absent.
  const Case cases[] = {
      {Auth(std::pair{"u", ""}, "tok"), {dbs::BasicAuth{"u", ""}, "tok"}},
      {Auth(std::pair{"u", "pw"}, ""), {dbs::BasicAuth{"u", "pw"}, ""}},
      {Auth(std::pair{"u", "pw"}, std::nullopt), {dbs::BasicAuth{"u", "pw"}, std::nullopt}},
      {Auth(std::nullopt, "tok"), {std::nullopt, "tok"}},
  };
  for (const Case& c : cases) {
    EndpointsCreateSpec spec = Valid();
    spec.AuthData = c.given;
    DbsEndpointSpecResult built = GetDbsEndpointSpec(spec);
    ASSERT_FALSE(built.Failure) << Refusal(built.Failure);
    EXPECT_EQ(built.Spec.Config.AuthData, c.stored);
  }
}

// The record that updates start from. Its status is one that an update may not set and it carries
// a reason, so a lost status or reason shows when the record is compared.
dbs::EndpointSpec Stored() {
  dbs::EndpointSpec spec;
  spec.Id = 7;
  spec.Config.Uri = "http://127.0.0.1";
  spec.Config.Port = 2878;
  spec.Config.Name = "ep";
  spec.Config.AuthData = dbs::AuthSpec{std::nullopt, "tok"};
  spec.Config.DataFormat = dbs::PushDataFormatMorrant;
  spec.Config.Status = dbs::EndpointStatusInvalid;
  spec.Config.StatusReason = "dial tcp: refused";
  return spec;
}

TEST(UpdateDbsEndpointSpecTest, ARefusedFieldLeavesTheWholeRecordAsItWas) {
  struct Case {
    std::string name;
    std::function<void(EndpointsUpdateSpec&)> change;
    std::string want;
  };
  // The status rows weigh most here: that rule runs last, when the new port and format have
  // already been written to the working copy.
  const std::vector<Case> cases = {
      {"empty uri", [](auto& u) { u.Uri = ""; }, "endpoint_uri_invalid uri="},
      {"bad port", [](auto& u) { u.Port = "0"; }, "endpoint_port_invalid port=0"},
      {"port out of range", [](auto& u) { u.Port = "65536"; },
       "endpoint_port_not_in_range port=65536"},
      {"empty name", [](auto& u) { u.Name = ""; }, "endpoint_name_empty"},
      {"empty authentication", [](auto& u) { u.AuthData = EndpointsAuthSpec(); },
       "endpoint_invalid_auth_spec"},
      {"csv", [](auto& u) { u.PushDataFormat = "csv"; },
       "endpoint_invalid_push_data_format pushdataformat=csv"},
      {"status INVALID", [](auto& u) { u.Status = EndpointsStatusEnum("INVALID"); },
       "endpoint_invalid_status status=INVALID"},
      {"status in lower case", [](auto& u) { u.Status = EndpointsStatusEnum("enabled"); },
       "endpoint_invalid_status status=enabled"},
  };
  for (const Case& c : cases) {
    // Every other field is a valid change, so a partial update would show.
    EndpointsUpdateSpec update;
    update.Uri = "http://127.0.0.2";
    update.Port = "9";
    update.Name = "renamed";
    update.PushDataFormat = "morrant";
    update.Status = EndpointsStatusEnum("DISABLED");
    // Runs after the valid values are set, so it overwrites one of them with the refused one or
    // adds the authentication.
    c.change(update);
    dbs::EndpointSpec spec = Stored();
    EndpointUpdateResult result = UpdateDbsEndpointSpec(spec, update);
    EXPECT_EQ(Refusal(result.Failure), c.want) << c.name;
    // False even where the request holds a new uri or port, because a refusal returns before these
    // are compared with the stored ones.
    EXPECT_FALSE(result.ProbeNeeded) << c.name;
    // Compares the whole record, so a single field changed before the refusal would fail the case.
    EXPECT_EQ(spec, Stored()) << c.name;
  }
}

TEST(UpdateDbsEndpointSpecTest, OnlyANewUriOrPortAsksForAProbe) {
  struct Case {
    std::string name;
    std::function<void(EndpointsUpdateSpec&)> change;
    bool probe;
  };
  const std::vector<Case> cases = {
      {"nothing", [](auto&) {}, false},
      {"same uri and port", [](auto& u) { u.Uri = "http://127.0.0.1", u.Port = "2878"; }, false},
      {"new uri", [](auto& u) { u.Uri = "http://127.0.0.2"; }, true},
      {"new port", [](auto& u) { u.Port = "2879"; }, true},
      {"the same port written otherwise", [](auto& u) { u.Port = "+2878"; }, false},
      {"name, format and status",
       [](auto& u) {
         u.Name = "n2", u.PushDataFormat = "Morrant", u.Status = EndpointsStatusEnum("ENABLED");
       },
       false},
  };
  for (const Case& c : cases) {
    EndpointsUpdateSpec update;
    c.change(update);
    dbs::EndpointSpec spec = Stored();
    EndpointUpdateResult result = UpdateDbsEndpointSpec(spec, update);
    // Printing the refusal shows which rule stopped a case that was meant to pass.
    ASSERT_FALSE(result.Failure) << c.name << " " << Refusal(result.Failure);
    EXPECT_EQ(result.ProbeNeeded, c.probe) << c.name;
  }

  // A stored endpoint without port counts as port 0.
  dbs::EndpointSpec portless = Stored();
  portless.Config.Port.reset();
  EndpointsUpdateSpec update;
  update.Port = "80";
  EXPECT_TRUE(UpdateDbsEndpointSpec(portless, update).ProbeNeeded);
  // The update also gives a port to a record that had none.
  EXPECT_EQ(portless.Config.Port, 80);
}

TEST(UpdateDbsEndpointSpecTest, GivenFieldsReplaceTheStoredOnesAndTheReasonStays) {
  EndpointsUpdateSpec update;
  update.Uri = "http://127.0.0.2";
  update.Name = "renamed";
  // The stored record holds a token only, so sending only a basic record tells replacing apart
  // from merging.
  update.AuthData = Auth(std::pair{"u2", "pw2"}, std::nullopt);
  update.PushDataFormat = "mOrRaNt";
  update.Status = EndpointsStatusEnum("ENABLED");
  dbs::EndpointSpec spec = Stored();
  EndpointUpdateResult result = UpdateDbsEndpointSpec(spec, update);
  ASSERT_FALSE(result.Failure) << Refusal(result.Failure);

  // Starts from the stored record, so what is not set below, such as the Id 7, the port 2878 and
  // the format, is expected unchanged. The format was sent as "mOrRaNt" and must still come out in
  // its listed spelling.
  dbs::EndpointSpec want = Stored();
  want.Config.Uri = "http://127.0.0.2";
  want.Config.Name = "renamed";
  // The whole authentication is replaced: the old token is gone.
  want.Config.AuthData = dbs::AuthSpec{dbs::BasicAuth{"u2", "pw2"}, std::nullopt};
  want.Config.Status = dbs::EndpointStatusEnabled;
  EXPECT_EQ(spec, want);
  EXPECT_EQ(spec.Config.StatusReason, "dial tcp: refused");
}

TEST(GetPushDataFormatTest, AnyLetterCaseOfASupportedFormatGivesItsListedSpelling) {
  for (const char* text : {"MORRANT", "morrant", "Morrant"}) {
    auto [format, err] = GetPushDataFormat(text);
    EXPECT_FALSE(err) << text;
    EXPECT_EQ(format, dbs::PushDataFormatMorrant) << text;
  }
  // The last two texts show that the whole text is compared: a trailing blank is not trimmed and a
  // missing last letter is not forgiven.
  for (const char* text : {"csv", "", "MORRANT ", "MORRAN"}) {
    EXPECT_EQ(GetPushDataFormat(text).err.Text(), "Invalid push data format") << text;
  }
}

}  // namespace
}  // namespace peldor::dwix::util
