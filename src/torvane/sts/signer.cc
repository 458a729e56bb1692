/*
 * Builds the SOAP envelope of a request, with a WS-Security header and, when the signer holds an
 * RSA key, an XML signature. Sign makes the timestamp, lets bodyToSign choose the credentials and
 * the canonical text by the kind of body, wraps that text in a body element, and has sign digest
 * both parts and sign the list of digests. One Security record is shared by these steps and filled
 * in as they go, so the envelope is encoded last. Canonical texts are built directly as strings,
 * and what is sent must canonicalise to exactly the bytes that were digested.
 */
#include "torvane/sts/signer.h"

#include <chrono>
#include <cstdio>

#include "base/crypto/base64.h"
#include "base/crypto/digest.h"
#include "base/crypto/random.h"
#include "base/crypto/rsa.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/methods/body.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/dal25/xml/encoder.h"
#include "torvane/sts/canonical_body.h"
#include "torvane/sts/internal/identifiers.h"
#include "torvane/sts/internal/request.h"
#include "torvane/sts/internal/security.h"
#include "torvane/sts/internal/unmarshal.h"

namespace peldor::torvane::sts {
namespace {

namespace reflect = base::reflect;
namespace soap = dal25::soap;
using namespace internal;

// The envelope of a signed request: the header record and the body text as it is to be sent.
struct signedEnvelope {
  dal25::xml::Name XMLName;
  std::string NS;
  std::shared_ptr<soap::Header> Header;
  std::string Body;
};
// The body is written as inner XML, so the text that was digested reaches the output without being
// encoded again.
PELDOR_RECORD(signedEnvelope, "sts", PELDOR_FIELD(XMLName, R"(xml:"soap:Envelope")"),
              PELDOR_FIELD(NS, R"(xml:"xmlns:soap,attr")"),
              PELDOR_FIELD(Header, R"(xml:"soap:Header")"),
              PELDOR_FIELD(Body, R"(xml:",innerxml")"))

// The root element's ID of an assertion, and nothing else of it.
struct tokenID {
  std::string ID;
};
PELDOR_RECORD(tokenID, "sts", PELDOR_FIELD(ID, R"(xml:",attr")"))

const RequestSecurityToken* RequestTokenOf(const reflect::Value& body) {
  // The cast is valid because the record's type is compared for exact equality first; a body of
  // any other type gives null and is treated as an ordinary request.
  if (body.type() == reflect::TypeOf<RequestSecurityTokenBody>()) {
    return static_cast<const RequestSecurityTokenBody*>(body.ptr())->RequestSecurityToken();
  }
  if (body.type() == reflect::TypeOf<RenewSecurityTokenBody>()) {
    return static_cast<const RenewSecurityTokenBody*>(body.ptr())->RequestSecurityToken();
  }
  return nullptr;
}

// The login request of a token login body, or an empty value for any other body.
reflect::Value LoginByTokenOf(const reflect::Value& body) {
  const dal25::methods::BodySlots* slots = dal25::methods::SlotsOf(body);
  if (slots == nullptr || slots->req.type() != reflect::TypeOf<dal25::types::LoginByToken>()) {
    return {};
  }
  return slots->req;
}

// This text is digested as it stands, so it has to be in canonical form already: the two namespace
// declarations first, then the attribute, double quotes and an explicit end tag. Neither `id` nor
// `content` is escaped, so the content must be finished XML.
std::string BodyElement(std::string_view id, std::string_view content) {
  std::string out = "<soap:Body xmlns:soap=\"";
  out += SOAPEnvelope;
  out += "\" xmlns:wsu=\"";
  out += WSUNamespace;
  out += "\" wsu:Id=\"";
  out += id;
  out += "\">";
  out += content;
  out += "</soap:Body>";
  return out;
}

base::Result<std::string> Encode(reflect::Value v) { return dal25::xml::Marshal(v); }

}  // namespace

// The underscore is needed because an XML ID may not start with a digit, which a UUID can do.
base::Result<std::string> newID() {
  auto [uuid, err] = base::crypto::NewUUID();
  if (err) return {{}, err};
  return {"_" + uuid, {}};
}

std::string FormatTime(base::Time t) {
  using namespace std::chrono;
  // Rounding down rather than towards zero keeps times before 1970 right: one millisecond before
  // the epoch gives 1969-12-31T23:59:59.999Z, with no negative part.
  const auto ms = floor<milliseconds>(t);
  const auto day = floor<days>(ms);
  const year_month_day date(day);
  const hh_mm_ss time(ms - day);
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long long>(time.hours().count()),
                static_cast<long long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()),
                static_cast<long long>(time.subseconds().count()));
  return out;
}

base::Result<base::Time> ParseTime(std::string_view text) {
  using namespace std::chrono;
  auto fail = [text] {
    return base::Result<base::Time>{
        {},
        base::Error::New("parsing time \"" + std::string(text) +
                         "\": not in the form 2006-01-02T15:04:05.000Z")};
  };
  // Digits at these positions, these separators between them.
  constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:dd.dddZ";
  // The length is compared first so that the loop can index both texts by the same position.
  if (text.size() != kForm.size()) return fail();
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // A 'd' in the form asks for a digit; any other character must match itself.
    if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) return fail();
  }
  auto number = [text](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  const year_month_day date{year(number(0, 4)), month(static_cast<unsigned>(number(5, 2))),
                            day(static_cast<unsigned>(number(8, 2)))};
  const int h = number(11, 2), m = number(14, 2), sec = number(17, 2);
  // The form alone would let 2023-02-30 or 24:00:00 through. The calendar check refuses the first
  // and the bounds refuse the second; a leap second, written as 60, is refused too.
  if (!date.ok() || h > 23 || m > 59 || sec > 59) return fail();
  return {base::Time(sys_days(date)) + hours(h) + minutes(m) + seconds(sec) +
              milliseconds(number(20, 3)),
          {}};
}

base::Error Signer::setLifetime(const internal::Lifetime* lifetime) {
  if (lifetime == nullptr) return {};
  auto [created, created_err] = ParseTime(lifetime->Created);
  // The value is stored before its error is looked at, so a malformed Created clears the old one
  // while Expires keeps its value.
  Lifetime.Created = created;
  if (created_err) return created_err;
  auto [expires, expires_err] = ParseTime(lifetime->Expires);
  Lifetime.Expires = expires;
  return expires_err;
}

base::Time Signer::now() const { return (clock != nullptr ? *clock : base::SystemClock()).Now(); }

base::Result<std::string> Signer::id() const { return ids ? ids() : newID(); }

base::Error Signer::setTokenReference(KeyInfo& info) const {
  tokenID token;
  // The token has to parse as XML here. A root element without an ID is no error and leaves the
  // key identifier empty.
  if (base::Error err = Unmarshal(Token, &token)) return err;
  auto ref = std::make_shared<SecurityTokenReference>();
  ref->WSSE11 = WSSE11Namespace;
  ref->TokenType = SAMLTokenV20;
  ref->KeyIdentifier = std::make_shared<KeyIdentifier>();
  ref->KeyIdentifier->ID = token.ID;
  ref->KeyIdentifier->ValueType = SAMLKeyIdentifier;
  info.SecurityTokenReference = std::move(ref);
  return {};
}

base::Result<std::string> Signer::Sign(const soap::Envelope& envelope) {
  RSA* key = nullptr;
  // A certificate whose key is not RSA is refused at once, so that it is never treated as a bearer
  // token. From here on a null `key` means that nothing is signed.
  if (Certificate) {
    key = Certificate->RSAPrivateKey.get();
    if (key == nullptr) return {{}, base::Error::New("sts: rsa.PrivateKey is required")};
  }

  const base::Time created = now();
  // Identifiers are drawn in a fixed order: the timestamp's, then the certificate token's if there
  // is one, then the body's. A test that supplies its own sequence depends on this order.
  auto [timestamp_id, id_err] = id();
  if (id_err) return {{}, id_err};
  auto security = std::make_shared<Security>();
  security->WSSE = WSSENamespace;
  security->WSU = WSUNamespace;
  // The message is valid for 60 seconds from its creation: 09:05:03.120 gives an expiry of
  // 09:06:03.120.
  security->Timestamp =
      std::make_shared<Timestamp>(Timestamp{{},
                                            std::string(WSUNamespace),
                                            timestamp_id,
                                            FormatTime(created),
                                            FormatTime(created + std::chrono::seconds(60))});
  // The header is copied so that the caller's envelope keeps its own security entry. The copy gets
  // the `security` record now and still shows what is added to it below, such as the signature.
  auto header = envelope.Header ? std::make_shared<soap::Header>(*envelope.Header)
                                : std::make_shared<soap::Header>();
  header->Security.Set(reflect::TypeOf<Security>(), security);

  KeyInfo info;
  info.XMLName = {"", "ds:KeyInfo"};
  auto [body, body_err] = bodyToSign(envelope.Body.Record, key != nullptr, *security, info);
  if (body_err) return {{}, body_err};

  // Without a key the body record goes through the ordinary encoder, and only the header differs
  // from the caller's envelope.
  if (key == nullptr) {
    soap::Envelope unsigned_envelope = envelope;
    unsigned_envelope.Header = header;
    return Encode(reflect::Value::Of(unsigned_envelope));
  }

  auto [body_id, body_id_err] = id();
  if (body_id_err) return {{}, body_id_err};
  const std::string canonical_body = BodyElement(body_id, body.to_sign);
  if (base::Error err =
          sign(key, timestamp_id, body_id, canonical_body, std::move(info), *security)) {
    return {{}, err};
  }
  // When `to_send` is filled, the body is sent in that form under the same ID as the signed one;
  // otherwise the digested text itself is sent.
  signedEnvelope out{{},
                     std::string(SOAPEnvelope),
                     header,
                     body.to_send.empty() ? canonical_body : BodyElement(body_id, body.to_send)};
  return Encode(reflect::Value::Of(out));
}

// The body's canonical form for the signature, and for a token request also the form that is
// sent; the credentials that go with the body's kind are added to `security` and `info`.
base::Result<Signer::SignedBody> Signer::bodyToSign(const reflect::Value& body, bool with_key,
                                                    Security& security, KeyInfo& info) const {
  SignedBody out;
  if (const RequestSecurityToken* req = RequestTokenOf(body)) {
    if (with_key) {
      // A token request has two texts: the canonical one is digested and the one from String is
      // sent. They may differ as written, but the sent one must canonicalise to the digested one
      // or the signature will not verify.
      auto [canonical, c14n_err] = req->C14N();
      if (c14n_err) return {{}, c14n_err};
      out.to_sign = std::move(canonical);
      out.to_send = req->String();
      // This ID ties the signature to the certificate: the key information points to "#" plus the
      // ID, and the binary token in the security header carries it.
      auto [cert_id, cert_id_err] = id();
      if (cert_id_err) return {{}, cert_id_err};
      info.SecurityTokenReference = std::make_shared<SecurityTokenReference>();
      info.SecurityTokenReference->Reference = std::make_shared<SecurityReference>(
          SecurityReference{{}, "#" + cert_id, std::string(X509TokenV3)});
      security.BinarySecurityToken = std::make_shared<BinarySecurityToken>(BinarySecurityToken{
          {},
          std::string(Base64BinaryEncoding),
          std::string(X509TokenV3),
          cert_id,
          base::crypto::Base64Encode(base::crypto::StdEncoding, Certificate->Certificate.front())});
    }
    // User credentials go with a token request whether it is signed or not; a missing password is
    // sent as an empty one.
    if (user && !user->Username.empty()) {
      security.UsernameToken = std::make_shared<UsernameToken>(
          UsernameToken{{}, user->Username, user->Password.value_or("")});
    }
    return {std::move(out), {}};
  }
  // Bodies other than token requests are authorised by the token itself, signed or not. A token
  // request has returned by now and does not carry it.
  security.Assertion = Token;
  if (!with_key) return {std::move(out), {}};
  // The login record is encoded alone instead of through its body's field, and so comes out as
  // `<LoginByToken>` without a namespace attribute. The same text is both signed and sent.
  if (reflect::Value login = LoginByTokenOf(body); login.type() != nullptr) {
    if (base::Error err = setTokenReference(info)) return {{}, err};
    auto [text, err] = Encode(login);
    if (err) return {{}, err};
    out.to_sign = std::move(text);
    return {std::move(out), {}};
  }
  // Other bodies can be signed only if their type registers a hook that yields canonical text. The
  // cast relies on that key being registered with a CanonicalBodyOps and nothing else.
  const auto* canonical =
      body.type() != nullptr
          ? static_cast<const CanonicalBodyOps*>(body.type()->FindHook(kCanonicalBody))
          : nullptr;
  if (canonical == nullptr) {
    return {
        {},
        base::Error::New("sts: cannot sign a request body of type " +
                         (body.type() != nullptr ? body.type()->String() : std::string("<nil>")))};
  }
  if (base::Error err = setTokenReference(info)) return {{}, err};
  auto [text, err] = canonical->C14N(body.ptr());
  if (err) return {{}, err};
  out.to_sign = std::move(text);
  return {std::move(out), {}};
}

// The signature over the timestamp and the body, made with `key`, goes into `security`.
base::Error Signer::sign(RSA* key, const std::string& timestamp_id, const std::string& body_id,
                         const std::string& canonical_body, KeyInfo info,
                         Security& security) const {
  auto signature = std::make_shared<Signature>();
  signature->XMLName = {"", "ds:Signature"};
  signature->NS = DSIGNamespace;
  signature->ID = keyID;
  signature->KeyInfo = std::move(info);
  SignedInfo& signed_info = signature->SignedInfo;
  signed_info.XMLName = {"", "ds:SignedInfo"};
  signed_info.NS = DSIGNamespace;
  signed_info.CanonicalizationMethod = {{"", "ds:CanonicalizationMethod"},
                                        std::string(CanonicalXML)};
  // The algorithm named here has to agree with the SHA-256 digest and PKCS #1 v1.5 signing used
  // below.
  signed_info.SignatureMethod = {{"", "ds:SignatureMethod"}, std::string(SignatureRSASHA256)};
  // The timestamp is digested now, so it must not change afterwards. Its reference comes first and
  // the body's second.
  signed_info.Reference.push_back(NewReference(timestamp_id, security.Timestamp->C14N()));
  signed_info.Reference.push_back(NewReference(body_id, canonical_body));

  // The signature covers the canonical SignedInfo and so, through the two digests in it, the
  // timestamp and the body. SignedInfo must be complete before this call.
  auto [signature_bytes, sign_err] =
      base::crypto::SignPKCS1v15(key, base::crypto::SHA256(signed_info.C14N()));
  if (sign_err) return sign_err;
  signature->SignatureValue.XMLName = {"", "ds:SignatureValue"};
  signature->SignatureValue.Value_ =
      base::crypto::Base64Encode(base::crypto::StdEncoding, signature_bytes);
  // Attached only after signing has succeeded, so a failure leaves the security record without a
  // half-filled signature.
  security.Signature = std::move(signature);
  return {};
}

// The certificate and the user credentials are shared with the new request, not copied. Fields not
// set here keep their defaults, so the caller has to add such things as a lifetime.
TokenRequest Signer::NewRequest() const {
  TokenRequest req;
  req.Userinfo = user;
  req.Certificate = Certificate;
  req.Token = Token;
  req.KeyID = keyID;
  return req;
}

}  // namespace peldor::torvane::sts
