/*
 * Turns endpoint configurations into stored JSON and back, sealing the secret values on the way
 * out and opening them on the way in, and prepares copies of endpoints for logging. Both
 * conversions go through forEachSecret with a callback that rewrites a secret in place. Seal and
 * Open must get the same context string for a secret, so changing one of those constants would
 * leave values already stored unreadable.
 */
#include "dbs/records/endpoint_spec.h"

#include <fmt/core.h>

#include <algorithm>

#include "dbs/records/json_or_panic.h"
#include "dbs/records/logger.h"
#include "plogger/field.h"

namespace peldor::dbs {
namespace {

// Bind each sealed value to what it is, so a sealed password never opens as a token.
constexpr std::string_view kPasswordContext = "endpoint basic-auth password";
constexpr std::string_view kAccessTokenContext = "endpoint access token";

constexpr std::string_view kConfigWhat = "endpointSpec.Config";

// The two secret values of a configuration, with what each is.
template <class Config, class Fn>
base::Error forEachSecret(Config& config, Fn fn) {
  // fn gets each secret by reference and may replace it; the first error ends the walk, so a
  // failed password leaves the token unvisited.
  if (!config.AuthData) return {};
  if (config.AuthData->BasicAuth_) {
    if (base::Error err = fn(config.AuthData->BasicAuth_->Password, kPasswordContext)) return err;
  }
  if (config.AuthData->AccessToken) {
    if (base::Error err = fn(*config.AuthData->AccessToken, kAccessTokenContext)) return err;
  }
  return {};
}

}  // namespace

std::string_view UriUserInfo(std::string_view uri) {
  const size_t slashes = uri.find("//");
  const size_t start = slashes == std::string_view::npos ? 0 : slashes + 2;
  const size_t end = std::min(uri.find_first_of("/?#", start), uri.size());
  const size_t at = uri.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return {};
  return uri.substr(start, at + 1);
}

EndpointSpec RedactedForLog(const EndpointSpec& spec) {
  EndpointSpec shown = spec;
  if (shown.Config.AuthData) {
    shown.Config.AuthData->AccessToken.reset();
    if (shown.Config.AuthData->BasicAuth_) shown.Config.AuthData->BasicAuth_->Password.clear();
  }
  const std::string_view userInfo = UriUserInfo(spec.Config.Uri);
  if (!userInfo.empty()) {
    // userInfo points into spec's own text, so the offset must be taken from there; it fits the
    // copy because both texts are still equal.
    const size_t at = static_cast<size_t>(userInfo.data() - spec.Config.Uri.data());
    shown.Config.Uri.erase(at, userInfo.size());
  }
  return shown;
}

base::Result<std::string> endpointConfigJSON(const EndpointConfig& config,
                                             const SecretCipher* cipher) {
  // Sealing works on a copy, so the caller's record keeps its clear values.
  EndpointConfig stored = config;
  base::Error err = forEachSecret(stored, [&](std::string& value, std::string_view context) {
    if (value.empty()) return base::Error();
    if (cipher == nullptr) {
      return base::Error::New(fmt::format(
          "the endpoint's credentials cannot be stored: no key to encrypt them is configured "
          "(option \"{}\")",
          kSecretKeyFileOption));
    }
    auto [sealed, e] = cipher->Seal(value, context);
    if (e) return e;
    value = std::move(sealed);
    return base::Error();
  });
  if (err) return {"", err};
  return {marshalOrPanic(stored, kConfigWhat), {}};
}

EndpointConfig endpointConfigFromJSON(std::string_view text, const SecretCipher* cipher) {
  EndpointConfig config = unmarshalOrPanic<EndpointConfig>(text, kConfigWhat);
  base::Error err = forEachSecret(config, [&](std::string& value, std::string_view context) {
    if (!IsSealed(value)) return base::Error();
    if (cipher == nullptr) {
      return base::Error::New(fmt::format(
          "an encrypted endpoint credential cannot be read: no key is configured (option "
          "\"{}\")",
          kSecretKeyFileOption));
    }
    auto [clear, e] = cipher->Open(value, context);
    if (e) return e;
    value = std::move(clear);
    return base::Error();
  });
  // The configuration may be half opened here, say with a clear password and a sealed token, so it
  // must not be returned.
  if (err) {
    Logger().Panic(std::string("Json Unmarshal error: ").append(kConfigWhat), plogger::Err(err));
  }
  return config;
}

}  // namespace peldor::dbs
