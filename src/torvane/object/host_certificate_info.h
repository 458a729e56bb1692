// What a host's TLS certificate tells: status, issuer, subject, validity period, SHA-1 and
// SHA-256 thumbprints and, when it was fetched without verification, why verification failed.
// Filled from a parsed certificate, from a TLS connection to a URL, or from a host's certificate
// manager (host_certificate_manager.h); written as a column-aligned report.
//
// Distinguished names have a text form of their own: "emailAddress=...", then exactly one
// "CN=...", then "OU=", "O=", "L=", "ST=" and "C=" once per value, joined by "," with nothing
// escaped.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/http/client/client_tls.h"
#include "base/io/io.h"
#include "base/sync/context.h"
#include "torvane/dal25/types/host_services.h"

namespace peldor::torvane::object {

namespace types = dal25::types;

// A parsed distinguished name.
struct DistinguishedName {
  // One attribute: its object identifier in dotted form and its value.
  struct Attribute {
    std::string Type;
    std::string Value;
  };

  std::string CommonName;
  std::vector<std::string> OrganizationalUnit;
  std::vector<std::string> Organization;
  std::vector<std::string> Locality;
  std::vector<std::string> Province;
  std::vector<std::string> Country;
  // Every attribute of the name in certificate order (of a parsed text, only its email
  // addresses).
  std::vector<Attribute> Names;
};

// The object identifier of the PKCS #9 email address.
inline constexpr std::string_view kEmailAddressOid = "1.2.840.113549.1.9.1";

// A parsed X.509 certificate; immutable once made.
class X509Certificate {
 public:
  // The certificate of DER bytes `der`; an error when they do not parse.
  static base::Result<std::shared_ptr<const X509Certificate>> ParseDer(std::string_view der);

  const std::string& Der() const { return der_; }
  const DistinguishedName& Subject() const { return subject_; }
  const DistinguishedName& Issuer() const { return issuer_; }
  const dal25::xml::DateTime& NotBefore() const { return not_before_; }
  const dal25::xml::DateTime& NotAfter() const { return not_after_; }

 private:
  std::string der_;
  DistinguishedName subject_;
  DistinguishedName issuer_;
  dal25::xml::DateTime not_before_;
  dal25::xml::DateTime not_after_;
};

// The name's text form (above).
std::string fromName(const DistinguishedName& name);
// A text split at every "," into key=value pieces (a piece without "=" is skipped, values are
// not trimmed), keys compared without case: cn (the last one counts), ou, o, l, st, c and
// emailaddress; other keys are dropped.
DistinguishedName toName(std::string_view text);

// The address FromURL connects to: the URL's host, with ":443" when it names no port (a bracketed
// IPv6 literal included).
base::Result<std::string> CertificateAddress(std::string_view url);

struct HostCertificateInfo : types::HostCertificateManagerCertificateInfo {
  // Upper-case hex bytes of the DER digest joined by ":" (59 and 95 characters).
  std::string ThumbprintSHA1;
  std::string ThumbprintSHA256;
  // Why verification failed, when the certificate was fetched without it.
  base::Error Err;
  std::shared_ptr<const X509Certificate> Certificate;

  // Fills the record from `cert`; a Status set before stays, an empty one becomes "unknown".
  HostCertificateInfo& FromCertificate(std::shared_ptr<const X509Certificate> cert);
  // Connects to the URL's host over TLS with `tls` (the system's authorities when null) and
  // fills the record from the first certificate the peer presents, with Status "good". When the
  // peer's certificate leads to no trusted authority or does not match the host, that failure
  // goes into Err and the certificate is fetched again without verification (Status then stays as
  // it was). Any other failure is returned and leaves the record alone; so is a peer that presents
  // no certificate. No data is exchanged.
  base::Error FromURL(const base::Context& ctx, std::string_view url,
                      const base::http::ClientTlsConfig* tls = nullptr);

  // The certificate's own names when filled from one, else Subject and Issuer parsed by toName.
  DistinguishedName SubjectName() const;
  DistinguishedName IssuerName() const;

  // The report: every value starts in one column after the longest label; missing names read
  // "<Not Part Of Certificate>", missing times "<nil>"; the thumbprint block only with a SHA-1
  // thumbprint. The writer's error, if any.
  base::Error Write(base::io::Writer& w) const;
};

}  // namespace peldor::torvane::object
