// WS-Trust 1.3 records of the token service: the request (written by the shared encoder inside
// a message, or as its plain and canonical texts by the signer) and the answers.
#pragma once

#include <memory>
#include <string>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/xml/name.h"

namespace peldor::torvane::sts::internal {

// A validity period; the times are UTC texts such as "2023-07-01T09:05:03.120Z".
struct Lifetime {
  std::string Created;
  std::string Expires;

  std::string C14N() const;
};
PELDOR_RECORD(
    Lifetime, "internal",
    PELDOR_FIELD(
        Created,
        R"(xml:"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd Created")"),
    PELDOR_FIELD(
        Expires,
        R"(xml:"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd Expires")"))

struct Renewing {
  bool Allow = false;
  bool OK = false;
};
PELDOR_RECORD(Renewing, "internal", PELDOR_FIELD(Allow, R"(xml:",attr")"),
              PELDOR_FIELD(OK, R"(xml:",attr")"))

struct UseKey {
  std::string Sig;
};
PELDOR_RECORD(UseKey, "internal", PELDOR_FIELD(Sig, R"(xml:",attr")"))

// A token carried inside a request, as its text.
struct Target {
  std::string Token;
};
PELDOR_RECORD(Target, "internal", PELDOR_FIELD(Token, R"(xml:",innerxml")"))

struct RequestSecurityToken {
  std::string TokenType;
  std::string RequestType;
  std::shared_ptr<internal::Lifetime> Lifetime;
  std::shared_ptr<internal::Renewing> Renewing;
  bool Delegatable = false;
  std::string KeyType;
  std::string SignatureAlgorithm;
  std::shared_ptr<internal::UseKey> UseKey;
  std::shared_ptr<Target> ActAs;
  std::shared_ptr<Target> ValidateTarget;
  std::shared_ptr<Target> RenewTarget;

  // The plain text of the request: what a signed request carries in its body.
  std::string String() const;
  // The canonical text, which the signature covers: as String, with the tokens inside ActAs and
  // RenewTarget in their canonical form. A token that does not decode is logged ("decode ActAs:
  // ", "decode Renew: ") and fails the writer, so that nothing is signed over a text other than
  // the one sent.
  base::Result<std::string> C14N() const;
  // The SOAP action of the request: the last element of RequestType appended to the WS-Trust
  // RST action prefix.
  std::string Action() const;

 private:
  base::Result<std::string> toString(bool c14n) const;
};
PELDOR_RECORD(
    RequestSecurityToken, "internal", PELDOR_FIELD(TokenType, R"(xml:",omitempty")"),
    PELDOR_FIELD(RequestType, R"(xml:",omitempty")"), PELDOR_FIELD(Lifetime, R"(xml:",omitempty")"),
    PELDOR_FIELD(Renewing, R"(xml:",omitempty")"), PELDOR_FIELD(Delegatable, R"(xml:",omitempty")"),
    PELDOR_FIELD(KeyType, R"(xml:",omitempty")"),
    PELDOR_FIELD(SignatureAlgorithm, R"(xml:",omitempty")"),
    PELDOR_FIELD(UseKey, R"(xml:",omitempty")"),
    PELDOR_FIELD(ActAs,
                 R"(xml:"http://docs.oasis-open.org/ws-sx/ws-trust/200802 ActAs,omitempty")"),
    PELDOR_FIELD(ValidateTarget, R"(xml:",omitempty")"),
    PELDOR_FIELD(RenewTarget, R"(xml:",omitempty")"))

struct RequestedSecurityToken {
  // The assertion exactly as the service sent it.
  std::string Assertion;
};
PELDOR_RECORD(RequestedSecurityToken, "internal", PELDOR_FIELD(Assertion, R"(xml:",innerxml")"))

struct RequestSecurityTokenResponse {
  internal::RequestedSecurityToken RequestedSecurityToken;
  std::shared_ptr<internal::Lifetime> Lifetime;
};
PELDOR_RECORD(RequestSecurityTokenResponse, "internal", PELDOR_FIELD(RequestedSecurityToken, ""),
              PELDOR_FIELD(Lifetime,
                           R"(xml:"http://docs.oasis-open.org/ws-sx/ws-trust/200512 Lifetime")"))

struct RequestSecurityTokenResponseCollection {
  internal::RequestSecurityTokenResponse RequestSecurityTokenResponse;
};
PELDOR_RECORD(RequestSecurityTokenResponseCollection, "internal",
              PELDOR_FIELD(RequestSecurityTokenResponse, ""))

}  // namespace peldor::torvane::sts::internal
