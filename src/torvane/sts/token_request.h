// What a caller asks the token service for, and the user credentials a signer may carry.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/clock/clock.h"
#include "base/crypto/x509.h"

namespace peldor::torvane::sts {

// A user name and an optional password.
struct Userinfo {
  std::string Username;
  std::optional<std::string> Password;
};

struct TokenRequest {
  // Authenticates a bearer-token request when no certificate is given.
  std::shared_ptr<sts::Userinfo> Userinfo{};
  // When present, the request is signed with its key and the token is bound to it.
  std::shared_ptr<base::crypto::KeyPair> Certificate{};
  // Requested validity; zero means 5 minutes.
  base::Duration Lifetime{};
  bool Renewable = false;
  bool Delegatable = false;
  // The new token acts as Token.
  bool ActAs = false;
  // The token acted as (ActAs) or the token to renew.
  std::string Token{};
  std::string KeyType{};
  // The identifier of the signature that proves the key; generated when empty.
  std::string KeyID{};
};

}  // namespace peldor::torvane::sts
