// Kivra sessions with the management server: opened with a user name and password or with a
// holder-of-key SAML token in the "SIGN" scheme, and deleted. Every successful login opens a
// new session that the caller owns. Stateless apart from a constant; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/crypto/digest.h"
#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "base/sync/context.h"
#include "sltservices/client.h"
#include "torvane/dal25/soap/client.h"

namespace peldor::sltservices {

inline constexpr std::string_view kSessionPath = "/rest/com/tuvora/kivra/session";
inline constexpr std::string_view kSessionHeader = "tuvora-api-session-id";

// The answer of a login: {"value": "<session id>"}.
struct createSessionResult {
  std::string Value;
};
PELDOR_RECORD(createSessionResult, "sltservices", PELDOR_FIELD(Value, R"(json:"value")"))

// The SHA-256 digest of nothing: the body hash of every login, which sends no body.
const base::crypto::SHA256Digest& emptyBodyHash();

// A login with HTTP basic credentials. A 401 is ErrUnauthenticated naming `user`.
base::Result<std::string> CreateKivraSessionBasic(const base::Context& ctx,
                                                  torvane::dal25::soap::Client& client,
                                                  std::string_view user, std::string_view password);

// A login as the signer's subject: the token, a nonce, the body hash and an RSA-SHA256
// signature in "SIGN" header fields. `getSignerFunc` is called once; the signer's key is wiped
// right after it signed. A key that is not RSA, or any failure before sending, sends nothing. A
// 401 is ErrUnauthenticated naming "SAML".
base::Result<std::string> CreateKivraSessionSAML(const base::Context& ctx,
                                                 torvane::dal25::soap::Client& client,
                                                 const getSignerFuncType& getSignerFunc);

// Deletes the session `sessionID`; one the server no longer knows (401) is no error.
base::Error DeleteKivraSession(const base::Context& ctx, torvane::dal25::soap::Client& client,
                               const std::string& sessionID);

}  // namespace peldor::sltservices
