// The push-endpoint records of the core database. An endpoint belongs to an owner (a user id),
// which travels beside the record, never inside it.
//
// The config_spec column holds the compact JSON of EndpointConfig with all seven keys in
// declaration order (an absent optional member as null) and, inside "auth_data", both of its
// keys. The two secret values (the basic-authentication password and the access token) are
// stored only in their encrypted form (secret_cipher.h); every record in memory holds them in
// the clear.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "dbs/records/column_types.h"
#include "dbs/records/secret_cipher.h"

namespace peldor::dbs {

// The format in which samples are pushed; the service knows PushDataFormatMorrant.
struct PushDataFormat : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(PushDataFormat, "dbs")
inline const PushDataFormat PushDataFormatMorrant{"MORRANT"};

struct EndpointStatus : base::reflect::TextEnum {
  using TextEnum::TextEnum;
};
PELDOR_ENUM(EndpointStatus, "dbs")
inline const EndpointStatus EndpointStatusEnabled{"ENABLED"};
inline const EndpointStatus EndpointStatusDisabled{"DISABLED"};
inline const EndpointStatus EndpointStatusInvalid{"INVALID"};

struct BasicAuth {
  std::string Username{};
  std::string Password{};  // a secret

  friend bool operator==(const BasicAuth&, const BasicAuth&) = default;
};
PELDOR_RECORD(BasicAuth, "dbs", PELDOR_FIELD(Username, R"(json:"username")"),
              PELDOR_FIELD(Password, R"(json:"password")"))

// Credentials for an endpoint; the store checks none of them.
struct AuthSpec {
  std::optional<BasicAuth> BasicAuth_{};
  std::optional<std::string> AccessToken{};  // a secret

  friend bool operator==(const AuthSpec&, const AuthSpec&) = default;
};
PELDOR_RECORD(AuthSpec, "dbs", PELDOR_FIELD(BasicAuth_, R"(json:"basic_auth")"),
              PELDOR_FIELD(AccessToken, R"(json:"access_token")"))

struct EndpointConfig {
  std::string Uri{};
  std::optional<int64_t> Port{};
  std::string Name{};
  std::optional<AuthSpec> AuthData{};
  PushDataFormat DataFormat{};
  EndpointStatus Status{};
  std::optional<std::string> StatusReason{};

  friend bool operator==(const EndpointConfig&, const EndpointConfig&) = default;
};
PELDOR_RECORD(EndpointConfig, "dbs", PELDOR_FIELD(Uri, R"(json:"uri")"),
              PELDOR_FIELD(Port, R"(json:"port")"), PELDOR_FIELD(Name, R"(json:"endpoint_name")"),
              PELDOR_FIELD(AuthData, R"(json:"auth_data")"),
              PELDOR_FIELD(DataFormat, R"(json:"push_data_format")"),
              PELDOR_FIELD(Status, R"(json:"status")"),
              PELDOR_FIELD(StatusReason, R"(json:"status_reason")"))

struct EndpointSpec {
  DbID Id = 0;
  EndpointConfig Config{};

  // A new record sharing nothing with this one (every optional member is its own copy).
  EndpointSpec DeepCopy() const { return *this; }

  friend bool operator==(const EndpointSpec&, const EndpointSpec&) = default;
};
PELDOR_RECORD(EndpointSpec, "dbs", PELDOR_FIELD(Id, R"(json:"id")"),
              PELDOR_FIELD(Config, R"(json:"endpoint_config")"))

// The user-information part of an endpoint uri ("user:pw@" of "http://user:pw@host:80/p", the
// "@" included), empty when it has none. The authority starts after the first "//", else at the
// start of the text, and ends at the first "/", "?" or "#" after it.
std::string_view UriUserInfo(std::string_view uri);

// A copy of `spec` fit for a log record: no access token, an empty basic-authentication
// password, and the uri without its user-information part.
EndpointSpec RedactedForLog(const EndpointSpec& spec);

// The stored text of the config_spec column: a copy of `config` whose non-empty secret values
// are sealed with `cipher`, encoded as JSON. Without a cipher, a configuration that carries a
// non-empty secret is refused with an error naming the option "coredb-secret-key-file"; an
// empty secret is stored as it is, as there is nothing to hide. An encoding failure is logged at
// panic level ("Json Marshal error: endpointSpec.Config") and base::Panic is thrown.
base::Result<std::string> endpointConfigJSON(const EndpointConfig& config,
                                             const SecretCipher* cipher);

// Decodes a stored config_spec text and opens its sealed secret values; values stored without
// the seal's mark are taken as clear text. Text that does not decode, or a sealed value that
// does not open (no key, another key, altered text), is logged at panic level ("Json Unmarshal
// error: endpointSpec.Config") and base::Panic is thrown; the log never holds a secret.
EndpointConfig endpointConfigFromJSON(std::string_view text, const SecretCipher* cipher);

}  // namespace peldor::dbs
