// The WS-Security element of a signed request's header.
#pragma once

#include <memory>
#include <string>

#include "base/reflect/type_of.h"
#include "torvane/dal25/xml/name.h"
#include "torvane/sts/internal/signature.h"
#include "torvane/sts/internal/wssecurity.h"

namespace peldor::torvane::sts::internal {

// The security element of a signed request's header. Assertion is the token text, written as
// it stands.
struct Security {
  dal25::xml::Name XMLName;
  std::string WSSE;
  std::string WSU;
  std::shared_ptr<internal::Timestamp> Timestamp;
  std::shared_ptr<internal::BinarySecurityToken> BinarySecurityToken;
  std::shared_ptr<internal::UsernameToken> UsernameToken;
  std::string Assertion;
  std::shared_ptr<internal::Signature> Signature;
};

PELDOR_RECORD(Security, "internal", PELDOR_FIELD(XMLName, R"(xml:"wsse:Security")"),
              PELDOR_FIELD(WSSE, R"(xml:"xmlns:wsse,attr")"),
              PELDOR_FIELD(WSU, R"(xml:"xmlns:wsu,attr")"), PELDOR_FIELD(Timestamp, ""),
              PELDOR_FIELD(BinarySecurityToken, R"(xml:",omitempty")"),
              PELDOR_FIELD(UsernameToken, R"(xml:",omitempty")"),
              PELDOR_FIELD(Assertion, R"(xml:",innerxml")"),
              PELDOR_FIELD(Signature, R"(xml:",omitempty")"))

}  // namespace peldor::torvane::sts::internal
