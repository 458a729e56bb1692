/*
 * Carries out one dwix operation as one HTTP exchange and reports the result as a filled output
 * record or an error. Invoke builds the request, streams it through the shared client, then checks
 * the context, the send error and the status in that order before the body is read and passed to
 * the response processor. The order decides which error and which counter a failure gets. The
 * creator, the processor, the options and the counters are set up in the constructor and not
 * replaced afterwards. The class is local to this source, so callers get it through the factory at
 * the end.
 */
#include "statsprovider/implementation/invoker/invoker.h"

#include <chrono>
#include <string>
#include <type_traits>
#include <utility>

#include "base/errors/panic.h"
#include "base/gofmt/duration.h"
#include "base/json/encode.h"
#include "introspect/telemetry.h"
#include "plogger/field.h"
#include "statsprovider/implementation/invoker/logger.h"
#include "statsprovider/implementation/invoker/reqresphandlers/request.h"
#include "statsprovider/statsproviderutil/errors.h"

namespace peldor::statsprovider::implementation::invoker {
namespace {

namespace rrh = reqresphandlers;

constexpr const char* kPost = "POST";

struct httpInvokerTelemetry {
  std::shared_ptr<introspect::Counter> non2xxHTTPResponseErrorCount;
  std::shared_ptr<introspect::Counter> couldNotConnectToServiceErrorCount;
  std::shared_ptr<introspect::Counter> requestTimedOutErrorCount;
};

// The result is filled by position, so the names must stay in the order of the struct's fields: a
// swap would still compile but count failures under the wrong name.
httpInvokerTelemetry registerOrGetTelemetry() {
  constexpr std::string_view prefix = "statsprovider.httpinvoker.";
  auto counter = [&](std::string_view name) {
    return introspect::GetOrCreateTelemetryCounter(std::string(prefix).append(name));
  };
  return {counter("non-2xx-HTTP-response-error-count"),
          counter("could-not-connect-to-service-error-count"),
          counter("request-timedout-error-count")};
}

// Nests three creators: the JSON-RPC envelope inside the dwix one, and that inside the HTTP one.
// The envelope's id is the same fixed text for every request, since one HTTP exchange carries just
// one call.
rrh::HttpRequestCreator createRequestCreator() {
  rrh::HttpConfig config{
      {{"Content-Type", "application/json"}, {"Accept", "application/vnd.tuvora.dwix.cleanjson"}}};
  auto body = std::make_shared<rrh::DwixJRPCRequestCreator>(
      rrh::DwixJSONRPCConfig{"Peldor"},
      rrh::JRPCRequestCreator(rrh::JRPCConfig{"Peldor1.0", "2.0"}));
  return rrh::HttpRequestCreator(std::move(config), std::move(body));
}

rrh::HttpResponseProcessor createResponseProcessor() {
  return rrh::HttpResponseProcessor(rrh::NewDwixResponseProcessor());
}

// The input as JSON for the debug record; the security context is not part of it.
std::string InputJSON(const Input& input) {
  return std::visit(
      [](const auto& in) -> std::string {
        // The branch is chosen at compile time, so Marshal is not instantiated for the empty
        // alternative.
        if constexpr (std::is_same_v<std::decay_t<decltype(in)>, std::monostate>) {
          return "null";
        } else {
          auto [json, err] = base::json::Marshal(in);
          // An input that cannot be written becomes "null" in the record, so a logging problem
          // does not fail the call.
          return err ? "null" : std::move(json);
        }
      },
      input);
}

class httpDwixInvoker final : public Invoker {
 public:
  httpDwixInvoker(std::shared_ptr<base::http::Client> client, bool isNetworkLayerPooled,
                  HttpDwixInvokerOptions options)
      : client_(std::move(client)),
        reqCreator_(createRequestCreator()),
        resProcessor_(createResponseProcessor()),
        isNetworkLayerPooled_(isNetworkLayerPooled),
        options_(options),
        tele_(registerOrGetTelemetry()) {}

  base::Error Invoke(const base::Context& ctx, const DwixSecurityContext& securityContext,
                     std::string_view endpointURL, std::string_view serviceId,
                     std::string_view operationId, const Input& input,
                     const base::reflect::Any& output) override {
    auto [created, createErr] =
        reqCreator_.Create(endpointURL, serviceId, operationId, securityContext, input, kPost);
    // Thrown instead of returned. Nothing has been sent yet and no counter moves.
    if (createErr) {
      Logger().Error("Error while creating http request", plogger::Err(createErr));
      throw base::Panic(createErr);
    }
    const plogger::Plogger logger = Logger();
    if (logger.Enabled(plogger::Level::Debug)) {
      logger.Debug("StatsProvider request", plogger::String("Host", std::string(endpointURL)),
                   plogger::String("Service", std::string(serviceId)),
                   plogger::String("Operation", std::string(operationId)),
                   plogger::Any("Input", InputJSON(input)), plogger::String("OpID", created.opID));
    }

    const auto start = std::chrono::steady_clock::now();
    // The body is still unread when Stream returns, so the latency logged below leaves out the
    // time spent reading it. It is logged for a failed send as well.
    auto [response, sendErr] = client_->Stream(ctx, std::move(created.request));
    if (logger.Enabled(plogger::Level::Debug)) {
      const auto elapsed =
          std::chrono::duration_cast<base::Duration>(std::chrono::steady_clock::now() - start);
      logger.Debug("Latency for the query executed at the provider",
                   plogger::String("op_time", base::gofmt::FormatDuration(elapsed)),
                   plogger::String("operation_id", std::string(operationId)),
                   plogger::String("service", std::string(serviceId)));
    }

    // This comes before the send error because ending the context can itself make the send fail,
    // which would then count as a connection failure. An answer that arrived in the meantime is
    // dropped, and its body closed.
    if (ctx.IsDone()) {
      if (!sendErr) response.body.Close();
      return contextEnded(ctx);
    }
    if (sendErr) {
      Logger().Error("Error while posting HTTP request", plogger::Err(sendErr));
      tele_.couldNotConnectToServiceErrorCount->Inc(1);
      return statsproviderutil::ConstructSystemicError(SystemicErrorType(HttpTransportLayerError),
                                                       sendErr.Text(), "");
    }
    // The upper bound is 203, so a 206 is refused although it is a 2xx status. The body is not
    // read on this path and has to be closed here.
    if (response.status < 200 || response.status > 203) {
      response.body.Close();
      Logger().Error("Got non-2xx status code in http response",
                     plogger::Int("Code", response.status),
                     plogger::String("Message", response.status_text));
      tele_.non2xxHTTPResponseErrorCount->Inc(1);
      return statsproviderutil::ConstructSystemicError(
          SystemicErrorType(ServiceNotAvailable),
          std::to_string(response.status) + ":" + response.status_text, "");
    }
    // A read failure is kept in body.err and goes on to Process, unless the context has ended.
    rrh::ResponseBody body = rrh::ReadResponseBody(response, options_.maxResponseBytes);
    // A body cut short because the caller's context ended is the context's failure, not the
    // host's.
    if (body.err && ctx.IsDone()) return contextEnded(ctx);
    return resProcessor_.Process(body, output);
  }

  base::Result<bool> IsNetworkLayerPooled() const override { return {isNetworkLayerPooled_, {}}; }

 private:
  // Call this only once the context is done, as the error text is taken from it. Cancellation and
  // a passed deadline share the one counter.
  base::Error contextEnded(const base::Context& ctx) {
    tele_.requestTimedOutErrorCount->Inc(1);
    return statsproviderutil::ConstructSystemicError(SystemicErrorType(TimeOutCancelledContext),
                                                     ctx.Err().Text(), "");
  }

  std::shared_ptr<base::http::Client> client_;
  rrh::HttpRequestCreator reqCreator_;
  rrh::HttpResponseProcessor resProcessor_;
  // Only reported to callers; it does not change how Invoke sends.
  bool isNetworkLayerPooled_;
  HttpDwixInvokerOptions options_;
  httpInvokerTelemetry tele_;
};

}  // namespace

std::shared_ptr<Invoker> NewHttpDwixInvoker(std::shared_ptr<base::http::Client> client,
                                            bool isNetworkLayerPooled,
                                            HttpDwixInvokerOptions options) {
  return std::make_shared<httpDwixInvoker>(std::move(client), isNetworkLayerPooled, options);
}

}  // namespace peldor::statsprovider::implementation::invoker
