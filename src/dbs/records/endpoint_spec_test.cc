#include "dbs/records/endpoint_spec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors/panic.h"
#include "base/json/encode.h"
#include "dbs/records/log_capture_test_util.h"

namespace peldor::dbs {
namespace {

std::shared_ptr<const SecretCipher> FilledCipher(uint8_t fill) {
  return SecretCipher::New(std::vector<uint8_t>(kSecretKeySize, fill)).value;
}

EndpointConfig WithSecrets() {
  return EndpointConfig{
      .Uri = "https://push.example.test/ingest",
      .Port = 8443,
      .Name = "ep",
      .AuthData = AuthSpec{.BasicAuth_ = BasicAuth{"alice", "p@ss-123"}, .AccessToken = "tok-xyz"},
      .DataFormat = PushDataFormatMorrant,
      .Status = EndpointStatusEnabled,
      .StatusReason = "ok"};
}

TEST(EndpointConfigJson, PlainConfigurationKeepsAllKeysInOrder) {
  EndpointConfig config{.Uri = "http://127.0.0.1:9",
                        .Name = "n",
                        .DataFormat = PushDataFormatMorrant,
                        .Status = EndpointStatusDisabled};
  auto [text, err] = endpointConfigJSON(config, nullptr);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(text, R"({"uri":"http://127.0.0.1:9","port":null,"endpoint_name":"n","auth_data":null,)"
                  R"("push_data_format":"MORRANT","status":"DISABLED","status_reason":null})");
  EXPECT_EQ(endpointConfigFromJSON(text, nullptr), config);

  config.AuthData = AuthSpec{};
  EXPECT_NE(endpointConfigJSON(config, nullptr)
                .value.find(R"("auth_data":{"basic_auth":null,"access_token":null})"),
            std::string::npos);
}

TEST(EndpointConfigJson, SecretsAreStoredSealedAndReadBackClear) {
  auto cipher = FilledCipher(7);
  auto [text, err] = endpointConfigJSON(WithSecrets(), cipher.get());
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(text.find("p@ss-123"), std::string::npos) << text;
  EXPECT_EQ(text.find("tok-xyz"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("username":"alice","password":"peldor-siv1:)"), std::string::npos) << text;
  EXPECT_EQ(endpointConfigJSON(WithSecrets(), cipher.get()).value, text) << "deterministic";
  EXPECT_EQ(endpointConfigFromJSON(text, cipher.get()), WithSecrets());
}

TEST(EndpointConfigJson, UnmarkedStoredSecretsReadAsClearText) {
  auto [clearText, err] = base::json::Marshal(WithSecrets());
  ASSERT_FALSE(err);
  EXPECT_EQ(endpointConfigFromJSON(clearText, FilledCipher(7).get()), WithSecrets());
  EXPECT_EQ(endpointConfigFromJSON(clearText, nullptr), WithSecrets());
}

TEST(EndpointConfigJson, WithoutAKeySecretsAreRefusedNamingTheOption) {
  auto [text, err] = endpointConfigJSON(WithSecrets(), nullptr);
  ASSERT_TRUE(err);
  EXPECT_EQ(text, "");
  EXPECT_NE(err.Text().find("coredb-secret-key-file"), std::string::npos) << err.Text();

  EndpointConfig tokenOnly = WithSecrets();
  tokenOnly.AuthData->BasicAuth_.reset();
  EXPECT_TRUE(endpointConfigJSON(tokenOnly, nullptr).err);

  EndpointConfig emptySecrets = WithSecrets();
  emptySecrets.AuthData->BasicAuth_->Password = "";
  emptySecrets.AuthData->AccessToken = "";
  auto [emptyText, emptyErr] = endpointConfigJSON(emptySecrets, nullptr);
  ASSERT_FALSE(emptyErr) << emptyErr.Text();
  EXPECT_EQ(endpointConfigFromJSON(emptyText, FilledCipher(7).get()), emptySecrets);
}

TEST(EndpointConfigJson, SealedSecretsThatDoNotOpenAreADecodingFailure) {
  const std::string text = endpointConfigJSON(WithSecrets(), FilledCipher(7).get()).value;
  LogCapture log;
  EXPECT_THROW(endpointConfigFromJSON(text, FilledCipher(8).get()), base::Panic);
  EXPECT_THROW(endpointConfigFromJSON(text, nullptr), base::Panic);
  EXPECT_THROW(endpointConfigFromJSON("{\"uri\":", FilledCipher(7).get()), base::Panic);
  const std::string logged = log.Text();
  EXPECT_NE(logged.find("Json Unmarshal error: endpointSpec.Config"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("p@ss-123"), std::string::npos);
  EXPECT_EQ(logged.find("tok-xyz"), std::string::npos);
}

TEST(EndpointSpec, DeepCopySharesNothing) {
  EndpointSpec spec{.Id = 101, .Config = WithSecrets()};
  EndpointSpec copy = spec.DeepCopy();
  EXPECT_EQ(copy, spec);
  copy.Config.AuthData->BasicAuth_->Password = "changed";
  *copy.Config.Port = 1;
  EXPECT_EQ(spec.Config.AuthData->BasicAuth_->Password, "p@ss-123");
  EXPECT_EQ(*spec.Config.Port, 8443);
  auto [text, err] = base::json::Marshal(spec);
  ASSERT_FALSE(err);
  EXPECT_TRUE(text.starts_with(R"({"id":101,"endpoint_config":{"uri":)")) << text;
}

TEST(EndpointLogForm, UserInformationOfTheUriIsFoundWhereverTheAuthorityStarts) {
  struct Case {
    const char* uri;
    const char* userInfo;
  };
  const Case cases[] = {
      {"http://user:pw@host:80/p", "user:pw@"},
      {"https://a@b@host/x@y", "a@b@"},  // the last "@" of the authority ends it
      {"//u@host", "u@"},
      {"u:p@host:2878", "u:p@"},  // no scheme: the authority starts the text
      {"http://host/path@x", ""},
      {"http://host?q=a@b", ""},
      {"host:2878", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UriUserInfo(c.uri), c.userInfo) << c.uri;
}

TEST(EndpointLogForm, KeepsNoSecretAndNoUserInformation) {
  EndpointSpec spec{.Id = 4, .Config = WithSecrets()};
  spec.Config.Uri = "https://pusher:uri-secret@push.example.test/ingest";
  const EndpointSpec shown = RedactedForLog(spec);
  EXPECT_EQ(shown.Config.Uri, "https://push.example.test/ingest");
  ASSERT_TRUE(shown.Config.AuthData);
  EXPECT_EQ(shown.Config.AuthData->BasicAuth_->Username, "alice");
  EXPECT_EQ(shown.Config.AuthData->BasicAuth_->Password, "");
  EXPECT_FALSE(shown.Config.AuthData->AccessToken);
  EXPECT_EQ(shown.Config.Name, spec.Config.Name);
  EXPECT_EQ(shown.Config.Port, spec.Config.Port);
  // The record itself is left as it was.
  EXPECT_EQ(spec.Config.AuthData->AccessToken, "tok-xyz");
}

}  // namespace
}  // namespace peldor::dbs
