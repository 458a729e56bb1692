// A throwaway certificate authority for TLS tests: keys and certificates are made when the
// test runs (EC P-256 unless a leaf asks for RSA, SHA-256) and written as PEM files into a private
// temporary directory that is removed with the object. Nothing here is meant for anything but
// loopback tests.
//
// Not safe for use from several threads at once; make one per test.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"

namespace peldor::testing {

// A certificate with its key, as files and as texts.
struct IssuedCert {
  // PEM certificate, followed by the intermediate authorities that issued it, if any, as a
  // server sends them.
  std::string cert_path;
  std::string key_path;  // PEM private key
  std::string cert_pem;  // the certificate alone
  std::string key_pem;
  std::string der;  // the certificate's DER bytes, for thumbprints
};

struct LeafOptions {
  // DNS names and IP addresses (told apart by their form) placed in subjectAltName.
  std::vector<std::string> hosts = {"localhost", "127.0.0.1", "::1"};
  // Valid from two days ago to yesterday instead of from yesterday for a year.
  bool expired = false;
  // Valid over these offsets from now, in seconds, instead (overrides `expired`).
  std::optional<std::pair<long, long>> validity = std::nullopt;
  // For client authentication instead of server authentication.
  bool client = false;
  std::string common_name = "peldor test";
  // Further subject attributes after the common name, in order, by their short names
  // ("emailAddress", "OU", "O", "L", "ST", "C").
  std::vector<std::pair<std::string, std::string>> subject = {};
  // An RSA 2048 key instead of an EC P-256 one.
  bool rsa = false;
};

class TestCa {
 public:
  // Makes the CA key and self-signed certificate, named after `name`.
  explicit TestCa(std::string name = "peldor test ca");
  // An intermediate authority named `name`, issued by `issuer`, valid over `validity` (offsets
  // from now, in seconds) instead of from yesterday for a year. The certificates it issues are
  // written with it (and the intermediates above it) after them.
  TestCa(std::string name, TestCa& issuer,
         std::optional<std::pair<long, long>> validity = std::nullopt);
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  // The CA certificate as a PEM file and as text.
  const std::string& CertPath() const { return ca_.cert_path; }
  const std::string& CertPem() const { return ca_.cert_pem; }

  // A new key and a certificate signed by this CA.
  IssuedCert Issue(const LeafOptions& options = {});
  // A new key and a certificate signed by that key itself, as a host makes its own: no key usage
  // (so OpenSSL takes it for self-signed), for server authentication. Its files live with this
  // CA's, which has no other part in it.
  IssuedCert SelfSigned(const LeafOptions& options = {});

 private:
  IssuedCert Make(const LeafOptions& options, bool self_signed);
  // This CA's key and certificate, issued by `issuer` (itself when null).
  void MakeCa(const std::string& name, TestCa* issuer, std::pair<long, long> validity);

  TempDir dir_;
  IssuedCert ca_;
  std::string chain_pem_;  // this CA's certificate and those above it, when it is intermediate
  void* key_ = nullptr;    // EVP_PKEY*, kept out of the header
  void* cert_ = nullptr;   // X509*
  int serial_ = 1;
};

}  // namespace peldor::testing
