/*
 * Turns one call into an HTTP POST: it settles the call's operation id, encodes the JSON-RPC
 * envelope and adds the headers. The id is stored in the application context before anything else
 * is built, since the encoded context and the headers both take it from there. The input is
 * encoded twice, redacted for the debug log and in clear for the body. Properties of the
 * application context become headers, and a session id does so under one security scheme.
 */
#include "dwixruntime/protocol/client/request_builder.h"

#include <cctype>
#include <utility>
#include <variant>

#include "base/http/canonical_name.h"
#include "base/json/value.h"
#include "base/reflect/kind.h"
#include "base/reflect/type.h"
#include "base/strings/strings.h"
#include "base/uuid/uuid.h"
#include "dwixruntime/log/logger.h"
#include "dwixruntime/protocol/server/rpc/msg/encoder.h"
#include "dwixruntime/protocol/server/rpc/msg/frames.h"

namespace peldor::dwixruntime::protocol::client {
namespace {

namespace msg = server::rpc::msg;

constexpr std::string_view kSessionScheme = "com.tuvora.dwix.std.security.session_id";

// The extra step lets the argument expand first: where __GNUC__ is 13, PELDOR_STR(__GNUC__) gives
// "13", while a bare # would give "__GNUC__".
#define PELDOR_STR_(x) #x
#define PELDOR_STR(x) PELDOR_STR_(x)

// Clang is tested first because it defines __GNUC__ as well.
std::string RuntimeToken() {
#if defined(__clang__)
  return "clang/" PELDOR_STR(__clang_major__) "." PELDOR_STR(__clang_minor__) "." PELDOR_STR(
      __clang_patchlevel__);
#elif defined(__GNUC__)
  return "gcc/" PELDOR_STR(__GNUC__) "." PELDOR_STR(__GNUC_MINOR__) "." PELDOR_STR(
      __GNUC_PATCHLEVEL__);
#else
  return "c++/" PELDOR_STR(__cplusplus);
#endif
}

std::string_view Processor() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#else
  return "unknown";
#endif
}

// The JSON form of the input for the debug log, every SECRET redacted.
std::string RedactedInput(const data::DataValuePtr& input) {
  return std::visit(
      [](const auto& serializer) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(serializer)>, std::monostate>) {
          return "null";
        } else {
          auto [text, err] = serializer.MarshalJSON();
          // A failure to encode here only puts the error's text into the log line.
          return err ? err.Text() : text;
        }
      },
      msg::getCustomSerializer(input, true));
}

// The kind of a security-context property as the log names it.
std::string KindOf(const base::reflect::Any& property) {
  if (const base::json::Value* wire = core::WireValue(property)) {
    return std::string(base::json::KindWord(wire->kind()));
  }
  if (property.IsNil()) return "invalid";
  return std::string(base::reflect::KindName(property.type()->kind));
}

void SetContextHeaders(base::http::Header& header, const core::ExecutionContext& ctx) {
  if (const auto& appCtx = ctx.ApplicationContext()) {
    for (const auto& [key, value] : appCtx->GetAllProperties()) {
      if (!value) continue;
      const std::string lower = base::strings::ToLowerAscii(key);
      if (lower == "user-agent") {
        // Goes in front of the value already there: "probe/1" gives "probe/1 dWIX/2.100.0 ...".
        // The caller must therefore have set User-Agent first.
        header.Set("User-Agent", *value + " " + header.Get("User-Agent"));
      } else if (lower == "accept-language") {
        header.Set("Accept-Language", *value);
      } else {
        header.Set(base::http::CanonicalHeaderName("dwix-ctx-" + lower), *value);
      }
    }
  }
  const auto& secCtx = ctx.SecurityContext();
  // A missing schemeId has no text and so differs from the scheme as well.
  if (secCtx == nullptr || core::PropertyText(secCtx->Property("schemeId")) != kSessionScheme) {
    return;
  }
  const base::reflect::Any sessionId = secCtx->Property("sessionId");
  // A session id that is not text is logged and left out; the request still goes out.
  if (auto text = core::PropertyText(sessionId)) {
    header.Set("Tuvora-Api-Session-Id", *text);
  } else {
    log::Errorf(
        "Invalid session ID in security context. Skipping setting request header. Expected "
        "string but was %s",
        KindOf(sessionId));
  }
}

}  // namespace

const std::string& ClientUserAgent() {
  // Built once, on first use, so concurrent calls can share it and the returned reference stays
  // valid.
  static const std::string agent = "dWIX/" + std::string(kDwixVersion) + " " + RuntimeToken() +
                                   " (linux; " + std::string(Processor()) + ")";
  return agent;
}

base::Result<base::http::ClientRequest> BuildHttpRequest(const CallDescription& call,
                                                         const data::DataValuePtr& input,
                                                         const core::ExecutionContextPtr& ctx) {
  const auto& appCtx = ctx->ApplicationContext();
  std::optional<std::string> opId = appCtx ? appCtx->GetProperty("opId") : std::nullopt;
  if (!opId) {
    // Without an application context the new id serves only the envelope, and no dwix-ctx-opid
    // header is sent.
    opId = base::uuid::NewRandom();
    if (appCtx) appCtx->SetProperty("opId", *opId);
  }
  log::Debugf("Invoking with input %+v", RedactedInput(input));

  msg::JsonRpc20Request envelope = msg::NewInvokeRequest(
      *opId,
      msg::InvokeParams{ctx, input, std::string(call.operationId), std::string(call.serviceId)});
  // The body carries secrets in clear for the server, whereas the log line above redacts them.
  auto [body, err] = msg::dispatcher(envelope, false);
  base::Result<base::http::ClientRequest> out;
  if (err) {
    out.err = err;
    return out;
  }
  base::http::ClientRequest& request = out.value;
  request.method = "POST";
  request.url = std::string(call.address);
  request.body = std::move(body);
  base::http::Header& header = request.header;
  header.Set("Content-Type", msg::JsonContentType);
  header.Set("Dwix-Service", call.serviceId);
  header.Set("Dwix-Operation", call.operationId);
  header.Set("User-Agent", ClientUserAgent());
  header.Set("Accept", msg::JsonContentType);
  // Add keeps the JSON value set above, so a streaming call still accepts a plain reply.
  if (call.streaming) header.Add("Accept", call.streamingAccept);
  SetContextHeaders(header, *ctx);
  return out;
}

}  // namespace peldor::dwixruntime::protocol::client
