/*
 * Verifies the WS-Security header of a SOAP envelope by walking a libxml2 tree. CheckWsSecurity
 * parses the text, records what the header claims, then checks the algorithms, the two digests,
 * the key and finally the signature value, and stops at the first failure with its reason in the
 * result. The lookup helpers accept a null node and answer null, an empty list or an empty string,
 * so a missing element ends in a failed comparison. Nodes belong to the parsed document and die
 * with it; results are copied out as strings.
 */
#include "testing/wss_check.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <vector>

#include "base/crypto/base64.h"
#include "base/crypto/digest.h"
#include "base/crypto/rsa.h"
#include "base/crypto/x509.h"
#include "testing/xml_c14n.h"

namespace peldor::testing {
namespace {

namespace crypto = base::crypto;

constexpr std::string_view kSoap = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kWsse =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
constexpr std::string_view kWsu =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
constexpr std::string_view kDsig = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view kSaml = "urn:oasis:names:tc:SAML:2.0:assertion";
constexpr std::string_view kExcC14N = "http://www.w3.org/2001/10/xml-exc-c14n#";
constexpr std::string_view kRsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
constexpr std::string_view kSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
constexpr std::string_view kBearer = "urn:oasis:names:tc:SAML:2.0:cm:bearer";
constexpr std::string_view kHolderOfKey = "urn:oasis:names:tc:SAML:2.0:cm:holder-of-key";

std::string Text(const xmlChar* s) { return s == nullptr ? "" : reinterpret_cast<const char*>(s); }

// Matches by namespace URI and not by prefix, so soap:Body and s:Body are the same when both
// prefixes are bound to kSoap. An element in no namespace never matches.
bool Is(xmlNode* n, std::string_view ns, std::string_view local) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && Text(n->name) == local &&
         n->ns != nullptr && Text(n->ns->href) == ns;
}

// Looks at direct children only, in document order. A null parent gives an empty list, which is
// what lets Child and Descend run on past a missing step.
std::vector<xmlNode*> Children(xmlNode* n, std::string_view ns, std::string_view local) {
  std::vector<xmlNode*> out;
  for (xmlNode* c = n == nullptr ? nullptr : n->children; c != nullptr; c = c->next) {
    if (Is(c, ns, local)) out.push_back(c);
  }
  return out;
}

xmlNode* Child(xmlNode* n, std::string_view ns, std::string_view local) {
  auto all = Children(n, ns, local);
  return all.empty() ? nullptr : all.front();
}

// The element at the end of `path` (namespace and local name per step) below `n`, or null.
xmlNode* Descend(xmlNode* n,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> path) {
  for (const auto& [ns, local] : path) n = Child(n, ns, local);
  return n;
}

std::string Content(xmlNode* n) {
  if (n == nullptr) return "";
  // The returned string is newly allocated and joins the text of the whole subtree, so it is
  // copied before xmlFree releases it.
  xmlChar* c = xmlNodeGetContent(n);
  std::string out = Text(c);
  xmlFree(c);
  return out;
}

std::string Attribute(xmlNode* n, const char* name, const char* ns = nullptr) {
  if (n == nullptr) return "";
  // xmlGetNoNsProp finds only an attribute without a namespace, such as URI or Algorithm, while
  // wsu:Id needs the lookup by namespace. Both give null for an absent attribute, so absent and
  // empty look the same to callers.
  xmlChar* v = ns == nullptr ? xmlGetNoNsProp(n, reinterpret_cast<const xmlChar*>(name))
                             : xmlGetNsProp(n, reinterpret_cast<const xmlChar*>(name),
                                            reinterpret_cast<const xmlChar*>(ns));
  std::string out = Text(v);
  xmlFree(v);
  return out;
}

std::string WsuId(xmlNode* n) { return Attribute(n, "Id", kWsu.data()); }

// Base64 as XML carries it: line breaks and spaces between the characters are allowed.
base::Result<std::string> DecodeBase64(std::string text) {
  // For example, QUJD, a line break and REVG become QUJDREVG, which decodes to ABCDEF.
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
  return crypto::Base64Decode(crypto::StdEncoding, text);
}

// Gives the hash in the form a ds:DigestValue carries, so the two can be compared as text: the 32
// bytes of SHA-256 become 44 base64 characters.
std::string Digest(std::string_view text) {
  return crypto::Base64Encode(crypto::StdEncoding, crypto::SHA256(text));
}

// The text of `n` exactly as it stands in the document.
std::string Serialized(xmlDoc* doc, xmlNode* n) {
  std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buf(xmlBufferCreate(), &xmlBufferFree);
  xmlNodeDump(buf.get(), doc, n, 0, 0);
  return Text(xmlBufferContent(buf.get()));
}

// Fills what the assertion of the header says of its subject.
void ReadAssertion(xmlDoc* doc, xmlNode* assertion, WssCheck& out) {
  out.assertion = Serialized(doc, assertion);
  out.assertion_id = Attribute(assertion, "ID");
  xmlNode* subject = Child(assertion, kSaml, "Subject");
  out.subject = Content(Child(subject, kSaml, "NameID"));
  xmlNode* confirmation = Child(subject, kSaml, "SubjectConfirmation");
  out.bearer = Attribute(confirmation, "Method") == kBearer;
}

// The certificate a holder-of-key assertion is bound to.
base::Result<std::string> ConfirmationCertificate(xmlNode* assertion) {
  xmlNode* confirmation = Descend(assertion, {{kSaml, "Subject"}, {kSaml, "SubjectConfirmation"}});
  // A bearer assertion binds no key, so it is refused here with its own reason before any
  // certificate is looked for.
  if (Attribute(confirmation, "Method") != kHolderOfKey) {
    return {{}, base::Error::New("the assertion is not a holder-of-key assertion")};
  }
  xmlNode* cert = Descend(confirmation, {{kSaml, "SubjectConfirmationData"},
                                         {kDsig, "KeyInfo"},
                                         {kDsig, "X509Data"},
                                         {kDsig, "X509Certificate"}});
  if (cert == nullptr) return {{}, base::Error::New("the assertion names no certificate")};
  return DecodeBase64(Content(cert));
}

// The certificate the signature's key information names.
base::Result<std::string> SigningCertificate(xmlNode* security, xmlNode* signature,
                                             xmlNode* assertion, const std::string& assertion_id) {
  xmlNode* reference = Descend(signature, {{kDsig, "KeyInfo"}, {kWsse, "SecurityTokenReference"}});
  if (reference == nullptr) return {{}, base::Error::New("no security token reference")};
  // A wsse:Reference points at a token by fragment: the URI #X509-1 selects the
  // BinarySecurityToken whose wsu:Id is X509-1. When this form is present the KeyIdentifier form
  // is not tried, even if no token matches.
  if (xmlNode* ref = Child(reference, kWsse, "Reference")) {
    const std::string uri = Attribute(ref, "URI");
    for (xmlNode* token : Children(security, kWsse, "BinarySecurityToken")) {
      if ("#" + WsuId(token) == uri) return DecodeBase64(Content(token));
    }
    return {{}, base::Error::New("no binary security token " + uri)};
  }
  xmlNode* identifier = Child(reference, kWsse, "KeyIdentifier");
  // The null test is needed besides the comparison: without an assertion assertion_id is empty,
  // and an empty KeyIdentifier would compare equal to it.
  if (identifier == nullptr || assertion == nullptr || Content(identifier) != assertion_id) {
    return {{}, base::Error::New("the key identifier names no assertion of the header")};
  }
  return ConfirmationCertificate(assertion);
}

// Checks the two references of `signed_info`: the timestamp and the body, each digested.
std::string CheckReferences(xmlDoc* doc, xmlNode* signed_info, xmlNode* timestamp, xmlNode* body) {
  auto references = Children(signed_info, kDsig, "Reference");
  if (references.size() != 2) return "the signature must reference the timestamp and the body";
  // Order matters: the first ds:Reference must name the timestamp and the second the body. The
  // same two the other way round fail at reference 1.
  xmlNode* targets[] = {timestamp, body};
  for (int i = 0; i < 2; ++i) {
    xmlNode* ref = references[i];
    xmlNode* target = targets[i];
    // The target comes from its place in the envelope and the URI is then compared with its id;
    // nothing is looked up by id. An empty id is refused, since otherwise a bare # would match an
    // element without one.
    if (target == nullptr || WsuId(target).empty() ||
        Attribute(ref, "URI") != "#" + WsuId(target)) {
      return "reference " + std::to_string(i + 1) + " names the wrong element";
    }
    auto transforms = Children(Child(ref, kDsig, "Transforms"), kDsig, "Transform");
    // Exactly one transform is accepted, because the digest below is taken over the exclusive
    // canonical form and nothing else.
    if (transforms.size() != 1 || Attribute(transforms.front(), "Algorithm") != kExcC14N ||
        Attribute(Child(ref, kDsig, "DigestMethod"), "Algorithm") != kSha256) {
      return "reference " + std::to_string(i + 1) + " uses another algorithm";
    }
    if (Digest(ExclusiveC14N(doc, target)) != Content(Child(ref, kDsig, "DigestValue"))) {
      return "the digest of reference " + std::to_string(i + 1) + " does not match";
    }
  }
  return "";
}

}  // namespace

// Values read before a failure stay in the result, so the subject or assertion may be filled next
// to a non-empty error. An unsigned request is reported that way too.
WssCheck CheckWsSecurity(std::string_view envelope) {
  WssCheck out;
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(envelope.data(), static_cast<int>(envelope.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      &xmlFreeDoc);
  xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!Is(root, kSoap, "Envelope")) {
    out.error = "not a SOAP envelope";
    return out;
  }
  xmlNode* security = Descend(root, {{kSoap, "Header"}, {kWsse, "Security"}});
  if (security == nullptr) {
    out.error = "no security header";
    return out;
  }
  xmlNode* assertion = Child(security, kSaml, "Assertion");
  if (assertion != nullptr) ReadAssertion(doc.get(), assertion, out);
  if (xmlNode* user = Child(security, kWsse, "UsernameToken")) {
    // A user name token is read after the assertion and replaces the subject the assertion gave.
    out.subject = Content(Child(user, kWsse, "Username"));
    out.password = Content(Child(user, kWsse, "Password"));
  }
  xmlNode* signature = Child(security, kDsig, "Signature");
  if (signature == nullptr) {
    out.error = "the request is not signed";
    return out;
  }
  // Set before any check, so it says only that a signature is there; error tells whether it
  // verifies.
  out.signed_ = true;
  xmlNode* signed_info = Child(signature, kDsig, "SignedInfo");
  if (Attribute(Child(signed_info, kDsig, "CanonicalizationMethod"), "Algorithm") != kExcC14N ||
      Attribute(Child(signed_info, kDsig, "SignatureMethod"), "Algorithm") != kRsaSha256) {
    out.error = "unsupported signature algorithm";
    return out;
  }
  // The digests tie the timestamp and the body to SignedInfo, and the signature value checked
  // below covers SignedInfo alone. Both checks are needed for the signature to cover the two
  // elements.
  out.error = CheckReferences(doc.get(), signed_info, Child(security, kWsu, "Timestamp"),
                              Child(root, kSoap, "Body"));
  if (!out.error.empty()) return out;

  auto [cert, cert_err] = SigningCertificate(security, signature, assertion, out.assertion_id);
  if (cert_err) {
    out.error = cert_err.Text();
    return out;
  }
  auto [key, key_err] = crypto::PublicKeyFromCertificate(cert);
  auto [value, value_err] = DecodeBase64(Content(Child(signature, kDsig, "SignatureValue")));
  if (key_err || value_err) {
    out.error = key_err ? key_err.Text() : value_err.Text();
    return out;
  }
  if (base::Error err =
          crypto::VerifyPKCS1v15SHA256(key.get(), ExclusiveC14N(doc.get(), signed_info), value)) {
    out.error = "the signature does not verify: " + err.Text();
    return out;
  }
  // Filled only once the signature has verified; on every earlier return it stays empty.
  out.certificate = std::move(cert);
  return out;
}

}  // namespace peldor::testing
