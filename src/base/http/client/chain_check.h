// What OpenSSL finds wrong with a peer's certificate chain: every failure, not only the first.
// OpenSSL stops at the first one it meets, and it meets an untrusted self-signed certificate
// before that certificate's validity period; a client that may accept a peer by a pinned
// thumbprint must know that nothing but an untrusted authority or a name that does not match
// went wrong (an expired certificate anywhere in the chain, a key usage that forbids a server, a
// bad signature: nothing overrules those).
//
// One per handshake: OnVerify runs in the handshake's verify callback, the verdict is read after
// it. Not safe for concurrent use.
#pragma once

#include <openssl/x509.h>

#include <vector>

namespace peldor::base::http {

class ChainCheck {
 public:
  enum class Verdict {
    kVerified,   // no failure
    kUntrusted,  // only failures of an authority that is not trusted
    kMisnamed,   // a name that does not match, and perhaps an untrusted authority
    kRefused,    // any other failure
  };

  // The work of a verify callback (SSL_CTX_set_verify): notes the failure OpenSSL reports, if
  // any, and lets the verification go on, so every failure of the chain is seen; the last call
  // (the leaf's, once the whole chain is checked) fails the verification when a failure was
  // noted, reporting the one that tells most (Reported).
  int OnVerify(int preverify_ok, X509_STORE_CTX* store);

  Verdict Result() const;
  // The X509_V_ERR code the verification ended with: the first failure nothing overrules, else
  // the first name failure, else the first failure; X509_V_OK when there was none.
  int Reported() const;

 private:
  std::vector<int> failures_;
};

}  // namespace peldor::base::http
