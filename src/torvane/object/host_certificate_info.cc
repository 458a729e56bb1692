/*
 * Turns DER bytes into an X509Certificate, and that into the text fields, thumbprints and aligned
 * report of a HostCertificateInfo. ParseDer copies names and validity times out of OpenSSL's
 * structure, which is then freed; FromCertificate fills the record from that copy. Names travel in
 * both directions: fromName flattens a parsed name to text, and toName rebuilds one when a record
 * holds text but no certificate. Write draws on either source through SubjectName and IssuerName.
 */
#include "torvane/object/host_certificate_info.h"

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <ctime>
#include <memory>
#include <tuple>
#include <utility>

#include "base/gofmt/rfc3339.h"
#include "base/http/client/thumbprint.h"
#include "base/io/tab_writer.h"
#include "base/strings/strings.h"

namespace peldor::torvane::object {
namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

// The dotted object identifier of `obj`.
std::string OidText(const ASN1_OBJECT* obj) {
  char buf[128];
  // The final 1 asks for the numeric form even when OpenSSL knows a name for the identifier. The
  // result is the full length, which may exceed the buffer, so it is capped at the 127 characters
  // that fit before the terminator.
  int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
  return n > 0
             ? std::string(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1))
             : std::string();
}

// The value of an attribute as UTF-8 text.
std::string EntryText(const ASN1_STRING* value) {
  unsigned char* utf8 = nullptr;
  int n = ASN1_STRING_to_UTF8(&utf8, value);
  // A value that cannot be converted becomes empty text and does not fail the parse; nothing was
  // allocated in that case.
  if (n < 0) return {};
  std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n));
  OPENSSL_free(utf8);
  return text;
}

// Walks the entries in certificate order. A repeated common name overwrites the earlier one, while
// the other known attributes collect every value.
DistinguishedName ParseName(const X509_NAME* name) {
  DistinguishedName out;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(entry);
    std::string value = EntryText(X509_NAME_ENTRY_get_data(entry));
    // Takes a copy of the value, since the switch below may move it away.
    out.Names.push_back({OidText(obj), value});
    switch (OBJ_obj2nid(obj)) {
      case NID_commonName:
        out.CommonName = std::move(value);
        break;
      case NID_organizationalUnitName:
        out.OrganizationalUnit.push_back(std::move(value));
        break;
      case NID_organizationName:
        out.Organization.push_back(std::move(value));
        break;
      case NID_localityName:
        out.Locality.push_back(std::move(value));
        break;
      case NID_stateOrProvinceName:
        out.Province.push_back(std::move(value));
        break;
      case NID_countryName:
        out.Country.push_back(std::move(value));
        break;
      // Other attributes remain in Names alone; fromName looks there for email addresses.
      default:
        break;
    }
  }
  return out;
}

// A certificate time, in UTC as certificates state it.
base::Result<dal25::xml::DateTime> TimeOf(const ASN1_TIME* t) {
  std::tm tm{};
  if (t == nullptr || ASN1_TIME_to_tm(t, &tm) != 1) {
    return {{}, base::Error::New("x509: malformed validity time")};
  }
  dal25::xml::DateTime out;
  // timegm reads the fields as UTC; mktime would shift them by the local time zone.
  out.Time.unix_seconds = timegm(&tm);
  return {out, {}};
}

// Two digits per byte with ":" between bytes: 0x0A 0xFF gives "0A:FF". The length is 3n - 1 for n
// above zero, and empty input gives an empty string.
std::string HexBytes(const unsigned char* bytes, unsigned int n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(n * 3);
  for (unsigned int i = 0; i < n; ++i) {
    if (i > 0) out += ':';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0xf];
  }
  return out;
}

std::string Sha256Thumbprint(std::string_view der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // SHA-256 yields 32 bytes, hence 32 * 3 - 1 = 95 characters of text.
  EVP_Digest(der.data(), der.size(), digest, &n, EVP_sha256(), nullptr);
  return HexBytes(digest, n);
}

std::string JoinedByComma(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& v : values) {
    if (!out.empty()) out += ',';
    out += v;
  }
  return out;
}

constexpr std::string_view kNotPart = "<Not Part Of Certificate>";

std::string OrNotPart(std::string value) { return value.empty() ? std::string(kNotPart) : value; }

std::string TimeText(const std::optional<dal25::xml::DateTime>& t) {
  return t ? base::gofmt::TimeString(t->Time) : "<nil>";
}

// The tab ends the label cell; the TabWriter in Write pads these cells to a common width. Several
// values share one line, as in "Acme,Sub".
void WriteNameBlock(std::string& out, const DistinguishedName& name) {
  out += "  Common Name (CN):\t" + OrNotPart(name.CommonName) + "\n";
  out += "  Organization (O):\t" + OrNotPart(JoinedByComma(name.Organization)) + "\n";
  out += "  Organizational Unit (OU):\t" + OrNotPart(JoinedByComma(name.OrganizationalUnit)) + "\n";
}

}  // namespace

base::Result<std::shared_ptr<const X509Certificate>> X509Certificate::ParseDer(
    std::string_view der) {
  // d2i_X509 advances the pointer it is given, so it works on a local one.
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, X509Free> x509(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!x509) return {nullptr, base::Error::New("x509: malformed certificate")};
  auto cert = std::make_shared<X509Certificate>();
  // The certificate owns its bytes, so the caller may free the input as soon as this returns.
  cert->der_ = std::string(der);
  cert->subject_ = ParseName(X509_get_subject_name(x509.get()));
  cert->issuer_ = ParseName(X509_get_issuer_name(x509.get()));
  auto [not_before, before_err] = TimeOf(X509_get0_notBefore(x509.get()));
  if (before_err) return {nullptr, before_err};
  auto [not_after, after_err] = TimeOf(X509_get0_notAfter(x509.get()));
  if (after_err) return {nullptr, after_err};
  cert->not_before_ = not_before;
  cert->not_after_ = not_after;
  return {std::move(cert), {}};
}

// The output order is fixed and does not follow the certificate: email addresses, CN, OU, O, L,
// ST, C.
std::string fromName(const DistinguishedName& name) {
  std::vector<std::string> parts;
  for (const DistinguishedName::Attribute& a : name.Names) {
    if (a.Type == kEmailAddressOid) parts.push_back("emailAddress=" + a.Value);
  }
  // Added even when empty, so a name without attributes reads "CN=".
  parts.push_back("CN=" + name.CommonName);
  const std::pair<const char*, const std::vector<std::string>*> lists[] = {
      {"OU", &name.OrganizationalUnit}, {"O", &name.Organization}, {"L", &name.Locality},
      {"ST", &name.Province},           {"C", &name.Country},
  };
  for (const auto& [key, values] : lists) {
    for (const std::string& v : *values) parts.push_back(std::string(key) + "=" + v);
  }
  return JoinedByComma(parts);
}

// Reads "O=a,b,ST=s,L=l" as O "a", ST "s" and L "l", skipping "b". A value that itself holds a
// comma does not survive the trip through text.
DistinguishedName toName(std::string_view text) {
  DistinguishedName name;
  std::size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop. Empty text still gives one empty
  // piece, skipped for want of "=".
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    // Splits at the first "=", so the value may contain further ones.
    std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key = base::strings::ToLowerAscii(piece.substr(0, eq));
    std::string value(piece.substr(eq + 1));
    if (key == "cn") {
      name.CommonName = std::move(value);
    } else if (key == "ou") {
      name.OrganizationalUnit.push_back(std::move(value));
    } else if (key == "o") {
      name.Organization.push_back(std::move(value));
    } else if (key == "l") {
      name.Locality.push_back(std::move(value));
    } else if (key == "st") {
      name.Province.push_back(std::move(value));
    } else if (key == "c") {
      name.Country.push_back(std::move(value));
    } else if (key == "emailaddress") {
      // Stored under its identifier because fromName finds email addresses by that.
      name.Names.push_back({std::string(kEmailAddressOid), std::move(value)});
    }
  }
  return name;
}

// The pointer must not be null, as it is dereferenced at once.
HostCertificateInfo& HostCertificateInfo::FromCertificate(
    std::shared_ptr<const X509Certificate> cert) {
  Certificate = std::move(cert);
  Issuer = fromName(Certificate->Issuer());
  NotBefore = Certificate->NotBefore();
  NotAfter = Certificate->NotAfter();
  Subject = fromName(Certificate->Subject());
  ThumbprintSHA1 = base::http::ThumbprintSHA1(Certificate->Der());
  ThumbprintSHA256 = Sha256Thumbprint(Certificate->Der());
  if (Status.empty()) Status = "unknown";
  return *this;
}

DistinguishedName HostCertificateInfo::SubjectName() const {
  // Prefers the parsed name, because the text form escapes nothing and cannot always be split back
  // correctly.
  return Certificate ? Certificate->Subject() : toName(Subject);
}

DistinguishedName HostCertificateInfo::IssuerName() const {
  return Certificate ? Certificate->Issuer() : toName(Issuer);
}

// Builds the whole text first, then aligns it. The longest label, "  Organizational Unit (OU):",
// has 27 characters; with a padding of 2 the values start at offset 29.
base::Error HostCertificateInfo::Write(base::io::Writer& w) const {
  std::string report;
  report += "Certificate Status:\t" + (Err ? "ERROR " + Err.Text() : Status) + "\n";
  // The heading carries a tab with no value after it, since a line without one would end the
  // column and break the shared alignment.
  report += "Issued To:\t\n";
  WriteNameBlock(report, SubjectName());
  report += "Issued By:\t\n";
  WriteNameBlock(report, IssuerName());
  report += "Validity Period:\t\n";
  report += "  Issued On:\t" + TimeText(NotBefore) + "\n";
  report += "  Expires On:\t" + TimeText(NotAfter) + "\n";
  if (!ThumbprintSHA1.empty()) {
    report += "Thumbprints:\t\n";
    if (!ThumbprintSHA256.empty()) report += "  SHA-256 Thumbprint:\t" + ThumbprintSHA256 + "\n";
    report += "  SHA-1 Thumbprint:\t" + ThumbprintSHA1 + "\n";
  }
  base::io::TabWriter tw(w, {.min_width = 2, .padding = 2, .pad_char = ' '});
  std::ignore = tw.Write(report);  // buffers only; the flush reports the writer's failure
  return tw.Flush();
}

}  // namespace peldor::torvane::object
