/*
 * Writes the parts of an XML signature as canonical text under the ds prefix, and builds
 * references that carry a digest of given text. The smaller elements go through mkns, which
 * renames them in place; the reference, the signed info and the signature itself are joined by
 * hand around their children's text.
 */
#include "torvane/sts/internal/signature.h"

#include "base/crypto/base64.h"
#include "base/crypto/digest.h"
#include "base/reflect/value.h"
#include "torvane/sts/internal/identifiers.h"
#include "torvane/sts/internal/mkns.h"

namespace peldor::torvane::sts::internal {

namespace {

template <class T>
base::reflect::Value RecordOf(T& record) {
  return base::reflect::Value::Of(record);
}

}  // namespace

std::string Method::C14N() { return mkns("ds", RecordOf(*this), {&XMLName}); }

std::string Value::C14N() { return mkns("ds", RecordOf(*this), {&XMLName}); }

std::string Transforms::C14N() { return mkns("ds", RecordOf(*this), {&XMLName}); }

std::string Reference::C14N() {
  for (Transform& t : Transforms.Transform) {
    // Transforms.C14N prefixes only its own name, so its entries must be renamed before it is
    // called.
    t.XMLName = {"", "ds:Transform"};
    if (InclusiveNamespaces* ns = t.InclusiveNamespaces.get()) {
      ns->XMLName.Space.clear();
      if (!ns->XMLName.Local.starts_with("ec:")) ns->XMLName.Local = "ec:" + ns->XMLName.Local;
      // For exclusive canonicalisation the algorithm's URI is also the namespace of
      // InclusiveNamespaces, so it serves as the xmlns:ec value.
      ns->NS = t.Algorithm;
    }
  }
  return "<ds:Reference URI=\"" + URI + "\">" + Transforms.C14N() + DigestMethod.C14N() +
         DigestValue.C14N() + "</ds:Reference>";
}

std::string SignedInfo::C14N() {
  std::string out = "<ds:SignedInfo";
  // An empty NS leaves the declaration of ds to the enclosing element, as Signature::C14N provides
  // it.
  if (!NS.empty()) out += " xmlns:ds=\"" + NS + "\"";
  out += ">";
  out += CanonicalizationMethod.C14N();
  out += SignatureMethod.C14N();
  for (internal::Reference& ref : Reference) out += ref.C14N();
  out += "</ds:SignedInfo>";
  return out;
}

std::string KeyInfo::C14N() {
  // Absent children are passed as null, which mkns skips.
  return mkns("ds", RecordOf(*this),
              {&XMLName, SecurityTokenReference ? &SecurityTokenReference->XMLName : nullptr,
               X509Data ? &X509Data->XMLName : nullptr});
}

std::string Signature::C14N() {
  return "<ds:Signature xmlns:ds=\"" + std::string(DSIGNamespace) + "\">" + SignedInfo.C14N() +
         SignatureValue.C14N() + KeyInfo.C14N() + "</ds:Signature>";
}

Reference NewReference(std::string_view id, std::string_view text) {
  internal::Reference ref;
  ref.XMLName = {"", "ds:Reference"};
  ref.URI = "#" + std::string(id);
  ref.Transforms.XMLName = {"", "ds:Transforms"};
  ref.Transforms.Transform.push_back({{"", "ds:Transform"}, std::string(CanonicalXML), nullptr});
  ref.DigestMethod = {{"", "ds:DigestMethod"}, std::string(DigestSHA256)};
  ref.DigestValue.XMLName = {"", "ds:DigestValue"};
  // The digest covers the text exactly as passed, so callers must hand in its canonical form. An
  // id of "_t" gives the URI "#_t".
  ref.DigestValue.Value_ =
      base::crypto::Base64Encode(base::crypto::StdEncoding, base::crypto::SHA256(text));
  return ref;
}

}  // namespace peldor::torvane::sts::internal
