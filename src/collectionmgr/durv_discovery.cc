/*
 * Runs the periodic discovery of DURV endpoints and builds the HTTP client it uses. A loop on the
 * caller's thread sends one request per interval, parses a 200 answer into endpoints and hands
 * them to the shared endpoint table, from which the collection takes its work. A failed request or
 * another status is logged and leaves the table as it was, so collection goes on with the
 * endpoints last known. A first unauthorized answer leads to a second attempt after a pause. The
 * loop ends only when its context does.
 */
#include "collectionmgr/durv_discovery.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <string_view>
#include <utility>

#include "base/http/client/body_reader.h"
#include "base/http/client/client_tls.h"
#include "base/http/status_text.h"
#include "base/sync/timer.h"
#include "collectionmgr/durv_discovery_parse.h"
#include "collectionmgr/logger.h"
#include "plogger/field.h"
#include "pnet/localhost.h"

namespace peldor::collectionmgr {
namespace {

// The request of one discovery; fails when the address does not parse.
base::Result<base::http::ClientRequest> discoveryRequest(const durvDiscoveryConfig& c) {
  auto parsed = boost::urls::parse_uri_reference(c.discoveryURL);
  if (!parsed) {
    return {{}, base::Error::New("parse \"" + c.discoveryURL + "\": " + parsed.error().message())};
  }
  // An owning copy, because the parse result merely refers to the configured text and cannot be
  // changed. Appending keeps parameters already there; an address without any gains
  // "?mode=direct".
  boost::urls::url url(*parsed);
  url.params().append({"mode", "direct"});
  base::http::ClientRequest request;
  request.method = "GET";
  request.url = std::string(url.buffer());
  // The cookie is fetched for each request, not kept, so an attempt made after a pause can carry a
  // renewed session.
  request.header.Set("Cookie", "tuvora_soap_session=" + c.inventory->GetSLTSessionCookie());
  return {std::move(request), {}};
}

// Prefers the text the server sent; without one it builds the line from the code, such as "503
// Service Unavailable".
std::string statusLine(const base::http::StreamedResponse& answer) {
  if (!answer.status_text.empty()) return answer.status_text;
  return std::to_string(answer.status) + " " + std::string(base::http::StatusText(answer.status));
}

// Keeps references only: the context, configuration and table must outlive run().
class discovery {
 public:
  discovery(const base::Context& ctx, const durvDiscoveryConfig& c, durvEndpointTable& table)
      : ctx_(ctx), c_(c), table_(table) {}

  void run() {
    const auto& logger = Loggers().Logger();
    for (;;) {
      if (ctx_.IsDone()) {
        logger.Info("Received stop signal, hence stopping the discovery api loop");
        return;
      }
      // The interval counts from the start of a discovery, not its end, so slow requests do not
      // shift the schedule: with an interval of 300 seconds and a discovery that took 4, the rest
      // is 296.
      const base::Time began = c_.clock->Now();
      logger.Debug("Invoking Discovery API");
      discoverEpTokenMapWithRetry(false);
      const base::Duration rest = began + c_.interval - c_.clock->Now();
      // A stop during the wait is noticed at the top of the loop.
      std::ignore = base::Sleep(ctx_, rest, *c_.clock);
    }
  }

 private:
  // Makes one attempt with its own request, context and time-out. isRetry is true only for the
  // call made from within itself, which limits a round to two requests however often the service
  // answers unauthorized.
  void discoverEpTokenMapWithRetry(bool isRetry) {
    const auto& logger = Loggers().Logger();
    auto [request, requestErr] = discoveryRequest(c_);
    if (requestErr) {
      logger.Error("Error in http request", plogger::Err(requestErr),
                   plogger::String("discoveryUrl", c_.discoveryURL));
      return;
    }
    // The time-out runs on the task's clock; a deadline in the context would be read by the
    // client against the real one.
    auto [requestCtx, cancelRequest] = base::WithCancelCause(ctx_);
    std::shared_ptr<base::Alarm> timeout = c_.clock->AfterFunc(
        c_.requestTimeout, [cancelRequest] { cancelRequest(base::DeadlineExceeded); });
    // Stops the alarm and ends the request's context, which frees the transfer. Calling it again
    // is harmless here, as the unauthorized path does.
    auto endRequest = [&timeout, &cancelRequest] {
      timeout->Stop();
      cancelRequest(base::Canceled);
    };
    // The answer is streamed, so its body is still to be read when this returns. The context and
    // the alarm therefore stay alive until useAnswer is done, and the time-out covers the body
    // too.
    auto [answer, err] = c_.client->Stream(requestCtx, std::move(request));
    if (err) {
      endRequest();
      logger.Error("Client.Do failed", plogger::Err(err));
      logger.Error("Received error from discovery API: ", plogger::NamedErr("Error: ", err));
      logger.Info("Received nil response");
      return;
    }
    if (answer.status == unauthorizedStatusCode && !isRetry) {
      // The answer's body is not needed: the transfer ends before the wait.
      endRequest();
      logger.Info("Retrying endpoint token discovery to allow for session refresh.",
                  plogger::Int("retryIntervalInsecs", retryIntervalForDiscoveryAPIInSecs));
      if (base::Sleep(ctx_, std::chrono::seconds(retryIntervalForDiscoveryAPIInSecs), *c_.clock)) {
        discoverEpTokenMapWithRetry(true);
      }
    }
    if (answer.status == 200) {
      useAnswer(answer);
    } else {
      logger.Error("Received non-success response from discovery API: ",
                   plogger::String("response status", statusLine(answer)));
    }
    endRequest();
  }

  void useAnswer(const base::http::StreamedResponse& answer) {
    const auto& logger = Loggers().Logger();
    // The bound keeps an endless or huge answer from filling memory; the function given makes the
    // error for an answer beyond it.
    auto [body, readErr] = base::http::ReadBounded(answer, maxDiscoveryAnswerBytes, [] {
      return base::Error::New("answer longer than " + std::to_string(maxDiscoveryAnswerBytes) +
                              " bytes");
    });
    if (readErr) logger.Error("Error in reading response", plogger::Err(readErr));
    auto [endpoints, parseErr] = parseResponseToIntervalEndpointMap(body, c_.onAppliance);
    if (parseErr) logger.Error("Error in parsing given response", plogger::Err(parseErr));
    table_.replace(std::move(endpoints));
  }

  const base::Context& ctx_;
  const durvDiscoveryConfig& c_;
  durvEndpointTable& table_;
};

}  // namespace

// The host is looked at first: for the local host verification is off and the PEM text is not even
// examined. For other hosts a PEM text replaces the default roots, and one without any certificate
// gives an error and no client; an empty text leaves the defaults.
base::Result<std::shared_ptr<base::http::Client>> newDiscoveryClient(
    const std::string& managementHost, const std::string& rootCAsPem) {
  base::http::ClientTlsConfig tls;
  if (pnet::IsLocalhost(managementHost)) {
    tls.insecure_skip_verify = true;
  } else if (!rootCAsPem.empty()) {
    if (!base::http::HasPemCertificate(rootCAsPem)) {
      return {nullptr, base::Error::New("no certificate in the DURV discovery root CAs")};
    }
    tls.roots = base::http::RootsMode::kPem;
    tls.roots_pem = rootCAsPem;
  }
  base::http::ClientConfig config;
  config.tls = std::make_shared<base::http::ClientTls>(std::move(tls));
  return {std::shared_ptr<base::http::Client>(base::http::NewClient(std::move(config))), {}};
}

// Blocks until ctx ends, so it needs a thread or task of its own.
void startDiscoveryAndUpdateEndpointDetail(const base::Context& ctx,
                                           const durvDiscoveryConfig& config,
                                           durvEndpointTable& table) {
  discovery(ctx, config, table).run();
}

}  // namespace peldor::collectionmgr
