// Feeds arbitrary security contexts and SAML token texts to the request-signature verifier: the
// bytes before the first NUL are the security context (JSON), those after it the token, placed
// as the bearer token and as the signature's token. Nothing may crash it.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "base/json/parse.h"
#include "dwixruntime/log/logger.h"
#include "dwixruntime/security/json_sso_verifier.h"

namespace {

using peldor::base::json::Value;

// Drops the framework's log lines, which would flood the fuzzer's output.
struct Quiet final : peldor::dwixruntime::log::Logger {
  void Debug(peldor::dwixruntime::log::Args, peldor::dwixruntime::log::Caller) override {}
  void Debugf(std::string_view, peldor::dwixruntime::log::Args,
              peldor::dwixruntime::log::Caller) override {}
  void Error(peldor::dwixruntime::log::Args, peldor::dwixruntime::log::Caller) override {}
  void Errorf(std::string_view, peldor::dwixruntime::log::Args,
              peldor::dwixruntime::log::Caller) override {}
  void Info(peldor::dwixruntime::log::Args, peldor::dwixruntime::log::Caller) override {}
  void Infof(std::string_view, peldor::dwixruntime::log::Args,
             peldor::dwixruntime::log::Caller) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (peldor::dwixruntime::log::SetLogger(std::make_shared<Quiet>()), true);
  (void)quiet;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view context = input.substr(0, nul);
  const std::string token(nul == std::string_view::npos ? "" : input.substr(nul + 1));

  auto [securityCtx, err] = peldor::base::json::Parse(context);
  if (err) securityCtx = Value::Object();
  if (securityCtx.IsObject()) {
    if (!token.empty()) securityCtx.Set("samlToken", Value::String(token));
    if (Value* signature = securityCtx.Find("signature"); signature && signature->IsObject()) {
      signature->Set("samlToken", Value::String(token));
    }
  }
  Value request = Value::Object(
      {{"id", Value::Number("1")},
       {"params", Value::Object({{"ctx", Value::Object({{"securityCtx", securityCtx}})}})}});
  // A refusal is the expected answer to most inputs; only a crash or a sanitizer report counts.
  std::ignore = peldor::dwixruntime::security::JSONSsoVerifier().Process(request);
  return 0;
}
