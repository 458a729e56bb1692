// A SAML token and, for a holder-of-key token, the certificate and key it is bound to. The
// signer makes the management server accept a request as coming from the token's subject: on
// SOAP requests it writes the whole envelope with a WS-Security header (Sign, called by the
// SOAP client when the header's security entry is the signer); on REST requests it sets the
// "Authorization" header in the "SIGN" scheme (SignRequest).
//
// A signer is complete when made and is only read by its operations, so one signer may sign
// requests of several threads at once. The private key never leaves it; nothing here logs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/crypto/x509.h"
#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/io/io.h"
#include "torvane/dal25/soap/envelope.h"
#include "torvane/sts/internal/security.h"
#include "torvane/sts/internal/signature.h"
#include "torvane/sts/internal/wstrust.h"
#include "torvane/sts/token_request.h"

namespace peldor::torvane::sts {

struct Lifetime {
  base::Time Created{};
  base::Time Expires{};
};

// A fresh reader of a request's body, or the reason there is none.
using BodyCopier = std::function<base::Result<std::unique_ptr<base::io::Reader>>()>;

class Signer final : public dal25::soap::Signer {
 public:
  // The SAML assertion exactly as the token service sent it; inserted into requests verbatim.
  std::string Token;
  // Present: holder-of-key signing with its leaf's key. Absent: a bearer token.
  std::shared_ptr<base::crypto::KeyPair> Certificate;
  // The token's validity as reported; the signing operations do not consult it.
  sts::Lifetime Lifetime;
  // User credentials sent with a token request.
  std::shared_ptr<Userinfo> user;
  // The Id of the XML signature; in a token request the Sig of its UseKey.
  std::string keyID;

  // Sources a test may fix: the time, the identifiers ("_" and a UUID) and the random part of
  // the REST nonce. Null means the system clock, newID and the cryptographic random source.
  base::Clock* clock = nullptr;
  std::function<base::Result<std::string>()> ids;
  std::function<base::Result<std::uint64_t>()> nonces;

  // The envelope with a WS-Security header, signed when the signer holds a key; no XML
  // declaration. Fails, and nothing is to be sent, when the key is not RSA, the token is not
  // XML where its ID is needed, a request's canonical text fails, the body is of a kind a
  // holder-of-key signer cannot sign, or the signature fails.
  base::Result<std::string> Sign(const dal25::soap::Envelope& envelope) override;

  // Sets "Authorization" to the "SIGN" scheme: the compressed token and, with a key, a nonce,
  // the body digest and the signature over a description of the request. The body digest is
  // taken from `get_body` when given, else from the request's in-memory body (a streamed body
  // without a copier counts as empty). On failure the request is left without the header.
  base::Error SignRequest(base::http::ClientRequest& request,
                          const BodyCopier& get_body = {}) const;

  // The request for renewing the token with the same key.
  TokenRequest NewRequest() const;

  // Gives `info` a reference to the token by the ID of its root element.
  base::Error setTokenReference(internal::KeyInfo& info) const;

  // Takes the token's validity from a token service's answer; none changes nothing. Created,
  // then Expires, must be in the form of FormatTime: the first that is not is stored as the zero
  // time and ends the reading with its error.
  base::Error setLifetime(const internal::Lifetime* lifetime);

 private:
  struct SignedBody {
    std::string to_sign;
    std::string to_send;  // empty: the signed form is sent
  };

  base::Time now() const;
  base::Result<std::string> id() const;
  base::Result<SignedBody> bodyToSign(const base::reflect::Value& body, bool with_key,
                                      internal::Security& security, internal::KeyInfo& info) const;
  base::Error sign(RSA* key, const std::string& timestamp_id, const std::string& body_id,
                   const std::string& canonical_body, internal::KeyInfo info,
                   internal::Security& security) const;
};

// "_" followed by a random version-4 UUID: 37 characters.
base::Result<std::string> newID();

// UTC with exactly three fraction digits and a closing "Z": 2023-07-01T09:05:03.120Z.
std::string FormatTime(base::Time t);
// The time a text in exactly that form names; any other form is an error.
base::Result<base::Time> ParseTime(std::string_view text);

}  // namespace peldor::torvane::sts
