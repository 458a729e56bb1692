// XML signature records: what the signer writes into a WS-Security header and what a SAML
// assertion carries. Each record has a canonical writer, C14N, whose text digests and
// signatures are computed over; it renames parts of the record it writes, so a record must not
// be written by two threads at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/reflect/type_of.h"
#include "torvane/dal25/xml/name.h"
#include "torvane/sts/internal/wssecurity.h"

namespace peldor::torvane::sts::internal {

using dal25::xml::Name;

// An algorithm reference: CanonicalizationMethod, SignatureMethod, DigestMethod, Transform.
struct Method {
  Name XMLName;
  std::string Algorithm;

  std::string C14N();
};
PELDOR_RECORD(Method, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(Algorithm, R"(xml:",attr")"))

// An element whose content is kept as written: SignatureValue, DigestValue.
struct Value {
  Name XMLName;
  std::string Value_;

  std::string C14N();
};
PELDOR_RECORD(Value, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(Value_, R"(xml:",innerxml")"))

struct InclusiveNamespaces {
  Name XMLName;
  std::string NS;
  std::string PrefixList;
};
PELDOR_RECORD(InclusiveNamespaces, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(NS, R"(xml:"xmlns:ec,attr,omitempty")"),
              PELDOR_FIELD(PrefixList, R"(xml:",attr")"))

struct Transform {
  Name XMLName;
  std::string Algorithm;
  std::shared_ptr<internal::InclusiveNamespaces> InclusiveNamespaces;
};
PELDOR_RECORD(Transform, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(Algorithm, R"(xml:",attr")"),
              PELDOR_FIELD(InclusiveNamespaces, R"(xml:",omitempty")"))

struct Transforms {
  Name XMLName;
  std::vector<internal::Transform> Transform;

  std::string C14N();
};
PELDOR_RECORD(Transforms, "internal", PELDOR_FIELD(XMLName, ""), PELDOR_FIELD(Transform, ""))

struct Reference {
  Name XMLName;
  std::string URI;
  internal::Transforms Transforms;
  Method DigestMethod;
  Value DigestValue;

  std::string C14N();
};
PELDOR_RECORD(Reference, "internal", PELDOR_FIELD(XMLName, ""), PELDOR_FIELD(URI, R"(xml:",attr")"),
              PELDOR_FIELD(Transforms, ""), PELDOR_FIELD(DigestMethod, ""),
              PELDOR_FIELD(DigestValue, ""))

struct SignedInfo {
  Name XMLName;
  std::string NS;
  Method CanonicalizationMethod;
  Method SignatureMethod;
  std::vector<internal::Reference> Reference;

  std::string C14N();
};
PELDOR_RECORD(SignedInfo, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(NS, R"(xml:"xmlns:ds,attr,omitempty")"),
              PELDOR_FIELD(CanonicalizationMethod, ""), PELDOR_FIELD(SignatureMethod, ""),
              PELDOR_FIELD(Reference, ""))

struct X509Data {
  Name XMLName;
  std::string X509Certificate;
};
PELDOR_RECORD(X509Data, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(X509Certificate, R"(xml:",innerxml")"))

struct KeyInfo {
  Name XMLName;
  std::string NS;
  std::shared_ptr<internal::SecurityTokenReference> SecurityTokenReference;
  std::shared_ptr<internal::X509Data> X509Data;

  std::string C14N();
};
PELDOR_RECORD(KeyInfo, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(NS, R"(xml:"xmlns:ds,attr,omitempty")"),
              PELDOR_FIELD(SecurityTokenReference, R"(xml:",omitempty")"),
              PELDOR_FIELD(X509Data, R"(xml:",omitempty")"))

struct Signature {
  Name XMLName;
  std::string NS;
  std::string ID;
  internal::SignedInfo SignedInfo;
  Value SignatureValue;
  internal::KeyInfo KeyInfo;

  // The signature's Id is not part of the canonical text.
  std::string C14N();
};
PELDOR_RECORD(Signature, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(NS, R"(xml:"xmlns:ds,attr")"), PELDOR_FIELD(ID, R"(xml:"Id,attr")"),
              PELDOR_FIELD(SignedInfo, ""), PELDOR_FIELD(SignatureValue, ""),
              PELDOR_FIELD(KeyInfo, ""))

// A reference to the element with wsu:Id `id` whose canonical text is `text`: one exclusive
// canonicalisation transform and the SHA-256 digest of the text in standard base64.
Reference NewReference(std::string_view id, std::string_view text);

}  // namespace peldor::torvane::sts::internal
