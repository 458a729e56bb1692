/*
 * Creates test certificate authorities and leaf certificates with OpenSSL and writes them as PEM
 * files. MakeCa builds a root or an intermediate, and Make builds a leaf signed by this CA or by
 * its own key. Both fill in names and extensions first and sign last, since the signature covers
 * them. The CA keeps its key and certificate for later signing and frees them in its destructor.
 */
#include "testing/tls_ca.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace peldor::testing {
namespace {

struct FreeKey {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct FreeCert {
  void operator()(X509* c) const { X509_free(c); }
};
struct FreeBio {
  void operator()(BIO* b) const { BIO_free(b); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, FreeKey>;
using CertPtr = std::unique_ptr<X509, FreeCert>;
using BioPtr = std::unique_ptr<BIO, FreeBio>;

// Throws on failure; the smart pointers in the callers then free what was built so far.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

KeyPtr NewKey(bool rsa = false) {
  KeyPtr key(rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, which is not NUL-terminated, so the text is
  // copied by length before the BIO is freed.
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(n));
}

std::string KeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // No cipher is given, so the key is written unencrypted and loads without a passphrase.
  Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "key PEM");
  return BioText(bio.get());
}

std::string PemOfCert(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  Check(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate PEM");
  return BioText(bio.get());
}

std::string CertDer(X509* cert) {
  unsigned char* out = nullptr;
  // With a null `out`, OpenSSL allocates the buffer, which must be released with OPENSSL_free.
  int n = i2d_X509(cert, &out);
  Check(n > 0, "certificate DER");
  std::string der(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
  OPENSSL_free(out);
  return der;
}

// `issuer` and `cert` are the context for values such as "hash", which is computed from the
// certificate's public key, so that key must be set before.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  // Adds a copy at the end of the list, so the original is freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

bool IsIp(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// The times are offsets in seconds from now. The result still lacks issuer, extensions and
// signature.
CertPtr NewCert(EVP_PKEY* key, const std::string& common_name, int serial, long not_before,
                long not_after) {
  CertPtr cert(X509_new());
  // Versions count from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), not_before);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), not_after);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  return cert;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  Check(out.good(), "write file");
}

constexpr long kDay = 24 * 3600;

}  // namespace

// Starting a day in the past keeps the certificate valid for a clock that runs somewhat behind.
TestCa::TestCa(std::string name) { MakeCa(name, nullptr, {-kDay, 365 * kDay}); }

TestCa::TestCa(std::string name, TestCa& issuer, std::optional<std::pair<long, long>> validity) {
  MakeCa(name, &issuer, validity.value_or(std::pair{-kDay, 365 * kDay}));
}

void TestCa::MakeCa(const std::string& name, TestCa* issuer, std::pair<long, long> validity) {
  KeyPtr key = NewKey();
  // A reference, so an intermediate advances its issuer's counter and no two certificates of one
  // issuer share a serial. A root draws from its own.
  int& serial = issuer != nullptr ? issuer->serial_ : serial_;
  CertPtr cert = NewCert(key.get(), name, serial++, validity.first, validity.second);
  // Without an issuer, the certificate names itself as issuer and is signed with its own key.
  X509* issuer_cert = issuer != nullptr ? static_cast<X509*>(issuer->cert_) : cert.get();
  EVP_PKEY* signer = issuer != nullptr ? static_cast<EVP_PKEY*>(issuer->key_) : key.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer_cert));
  AddExtension(cert.get(), issuer_cert, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert.get(), issuer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(cert.get(), issuer_cert, NID_subject_key_identifier, "hash");
  Check(X509_sign(cert.get(), signer, EVP_sha256()) > 0, "CA signature");
  ca_.cert_pem = PemOfCert(cert.get());
  ca_.key_pem = KeyPem(key.get());
  ca_.der = CertDer(cert.get());
  ca_.cert_path = dir_.File("ca.pem");
  ca_.key_path = dir_.File("ca-key.pem");
  // A root's file holds itself alone; an intermediate's, the intermediates above it too.
  if (issuer != nullptr) chain_pem_ = ca_.cert_pem + issuer->chain_pem_;
  // With root R, A under R and B under A, A's file holds A, and B's holds B then A. The root never
  // appears in a chain.
  WriteFile(ca_.cert_path, issuer != nullptr ? chain_pem_ : ca_.cert_pem);
  WriteFile(ca_.key_path, ca_.key_pem);
  // Ownership passes to the members only after every step that can throw; the destructor would not
  // run for a constructor that failed.
  key_ = key.release();
  cert_ = cert.release();
}

TestCa::~TestCa() {
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
  X509_free(static_cast<X509*>(cert_));
}

IssuedCert TestCa::Issue(const LeafOptions& options) { return Make(options, false); }

IssuedCert TestCa::SelfSigned(const LeafOptions& options) { return Make(options, true); }

IssuedCert TestCa::Make(const LeafOptions& options, bool self_signed) {
  KeyPtr key = NewKey(options.rsa);
  int serial = serial_++;
  // An explicit validity wins over `expired`, which means from two days ago until one day ago.
  auto [not_before, not_after] =
      options.validity
          ? *options.validity
          : (options.expired ? std::pair{-2 * kDay, -kDay} : std::pair{-kDay, 365 * kDay});
  CertPtr cert = NewCert(key.get(), options.common_name, serial, not_before, not_after);
  for (const auto& [field, value] : options.subject) {
    Check(X509_NAME_add_entry_by_txt(
              X509_get_subject_name(cert.get()), field.c_str(), MBSTRING_UTF8,
              reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0) == 1,
          "subject attribute");
  }
  // For a self-signed leaf the issuer name is copied from its own subject, so this must follow the
  // subject attributes above or the two names would differ.
  X509* ca_cert = self_signed ? cert.get() : static_cast<X509*>(cert_);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca_cert));
  AddExtension(cert.get(), ca_cert, NID_basic_constraints, "critical,CA:FALSE");
  if (!self_signed) {
    AddExtension(cert.get(), ca_cert, NID_key_usage,
                 options.rsa ? "critical,digitalSignature,keyEncipherment"
                             : "critical,digitalSignature,keyAgreement");
  }
  AddExtension(cert.get(), ca_cert, NID_ext_key_usage,
               options.client ? "clientAuth" : "serverAuth");
  std::string san;
  for (const std::string& host : options.hosts) {
    if (!san.empty()) san += ",";
    san += (IsIp(host) ? "IP:" : "DNS:") + host;
  }
  if (!san.empty()) AddExtension(cert.get(), ca_cert, NID_subject_alt_name, san);
  EVP_PKEY* signer = self_signed ? key.get() : static_cast<EVP_PKEY*>(key_);
  Check(X509_sign(cert.get(), signer, EVP_sha256()) > 0, "signature");

  IssuedCert out;
  out.cert_pem = PemOfCert(cert.get());
  out.key_pem = KeyPem(key.get());
  out.der = CertDer(cert.get());
  // The serial keeps file names apart: 7 gives cert-7.pem and cert-7-key.pem.
  std::string stem = "cert-" + std::to_string(serial);
  out.cert_path = dir_.File(stem + ".pem");
  out.key_path = dir_.File(stem + "-key.pem");
  // The file holds the leaf first and then the intermediates, the order in which a TLS server
  // presents them, while out.cert_pem stays the leaf alone.
  WriteFile(out.cert_path, self_signed ? out.cert_pem : out.cert_pem + chain_pem_);
  WriteFile(out.key_path, out.key_pem);
  return out;
}

}  // namespace peldor::testing
