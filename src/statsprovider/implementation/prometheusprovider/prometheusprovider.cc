/*
 * Fetches one metrics page over HTTP and returns its text unparsed. ExecuteQuery streams the
 * prepared request, judges the status before it reads any of the body, then reads the body up to
 * the configured limit and wraps it in an ExecuteResult. Failures are logged and turned into
 * systemic errors, with separate codes for a bad answer and an unreadable body. The configuration
 * is constant after construction, so concurrent calls share only the client and the request.
 */
#include "statsprovider/implementation/prometheusprovider/prometheusprovider.h"

#include <string>
#include <utility>

#include "base/clock/clock.h"
#include "base/gofmt/rfc3339.h"
#include "base/http/client/body_reader.h"
#include "base/http/status_text.h"
#include "base/reflect/type_of.h"
#include "base/sync/context.h"
#include "plogger/field.h"
#include "statsprovider/errors.h"
#include "statsprovider/implementation/prometheusprovider/logger.h"
#include "statsprovider/not_supported.h"
#include "statsprovider/statsproviderutil/errors.h"

namespace peldor::statsprovider::implementation::prometheusprovider {
namespace {

using statsproviderutil::ConstructSystemicError;

// The transport's failure, or the status's when it lies outside 200 to 299.
base::Error processHttpResponseCodeForError(const base::Error& transportErr, int status) {
  // Tested before the status, which means nothing when no answer arrived.
  if (transportErr) return ConstructSystemicError(OtherError, transportErr.Text(), "");
  // Both ends are accepted: 200 and 299 pass, while 199 and 300 fail, so a redirect that reaches
  // this point counts as a failure.
  if (status < 200 || status > 299) {
    return ConstructSystemicError(OtherError, " " + std::string(base::http::StatusText(status)),
                                  "");
  }
  return {};
}

class prometheusProvider final : public NotSupportedProvider {
 public:
  explicit prometheusProvider(Config config) : c_(std::move(config)) {}

  base::Result<ExecuteResult> ExecuteQuery(const base::Context&, const QueryID&) override {
    // The transfer has its own context: the client's time-out bounds it, and ending the
    // context releases a body that is not read to its end.
    auto [transferCtx, endTransfer] = base::WithCancel(base::Context::Background());
    auto [answer, transportErr] = c_.httpClient->Stream(transferCtx, c_.httpRequest);
    if (base::Error err = processHttpResponseCodeForError(transportErr, answer.status)) {
      // Needed on this path too, because the body of a refused answer is left unread.
      endTransfer();
      Loggers().Logger().Error("Error while invoking prometheus endpoint", plogger::Err(err));
      return {{}, err};
    }
    // The callback words the error for an oversized body. With the default limit, 64 << 20, it
    // reads "body longer than 67108864 bytes".
    auto [body, readErr] =
        base::http::ReadBounded(answer, static_cast<std::size_t>(c_.maxResponseBytes), [this] {
          return base::Error::New("body longer than " + std::to_string(c_.maxResponseBytes) +
                                  " bytes");
        });
    // Done before readErr is looked at, so the transfer is released whether or not the read
    // succeeded.
    endTransfer();
    if (readErr) {
      Loggers().Logger().Error("Error while reading response from prometheus endpoint",
                               plogger::Err(readErr));
      return {{}, ConstructSystemicError(InvalidResponse, readErr.Text(), "")};
    }
    ExecuteResult result;
    result.Timestamp = base::gofmt::InUTC(base::SystemClock().Now());
    // The value is stored under the type std::string, so a reader has to ask for exactly that
    // type.
    result.Response.Set(base::reflect::TypeOf<std::string>(),
                        std::make_shared<std::string>(std::move(body)));
    return {std::move(result), {}};
  }

  base::Result<bool> IsNetworkLayerPooled() override { return {true, {}}; }

 private:
  const Config c_;
};

}  // namespace

base::Result<std::shared_ptr<Interface>> NewPrometheusProvider(Config config) {
  // ExecuteQuery dereferences the client without a test of its own, so a provider must never be
  // made without one.
  if (!config.httpClient) {
    return {nullptr, base::Error::New("Invalid arguments while creating new PrometheusProvider")};
  }
  return {std::make_shared<prometheusProvider>(std::move(config)), {}};
}

}  // namespace peldor::statsprovider::implementation::prometheusprovider
