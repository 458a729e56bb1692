/*
 * Answers a scrape of the metrics endpoint with the process-wide registry rendered as text,
 * compressed when the client takes gzip. Handle only reads the request's header and returns a
 * responder; gathering, rendering and writing happen later, when that responder is given the
 * response writer. The handler's own counter and gauge live in the same registry, so they show up
 * in the exposition they measure.
 */
#include <charconv>
#include <string>
#include <string_view>
#include <tuple>

#include "base/crypto/gzip.h"
#include "base/http/header.h"
#include "base/metrics/registry.h"
#include "base/metrics/text_format.h"
#include "base/metrics/vec.h"
#include "oaprestserver/handlers/handlers.h"

namespace peldor::oaprestserver::handlers {
namespace {

namespace metrics = base::metrics;

// The handler's own request counters, registered once in the process-wide registry (or the ones
// registered there before under the same names).
struct RequestCounters {
  std::shared_ptr<metrics::CounterVec> requests;
  std::shared_ptr<metrics::Gauge> inFlight;
};

template <class C>
std::shared_ptr<C> Registered(std::shared_ptr<C> collector) {
  // When the same name and kind is already registered, the existing collector is returned, so
  // increments reach the one the registry exports.
  base::Error err = metrics::DefaultRegistry().Register(collector);
  if (const auto* taken = err.As<metrics::AlreadyRegistered>(); taken && taken->same_kind) {
    if (auto existing = std::dynamic_pointer_cast<C>(taken->existing)) return existing;
  }
  return collector;
}

const RequestCounters& Counters() {
  // The static is initialized on the first call, under the language's lock, so concurrent first
  // requests register the collectors once.
  static const RequestCounters counters{
      Registered(std::make_shared<metrics::CounterVec>(
          metrics::Opts{"oaprestserver:metrics_handler_requests_total",
                        "Requests of the agent's metrics endpoint, by status code."},
          std::vector<std::string>{"code"})),
      Registered(std::make_shared<metrics::Gauge>(
          metrics::Opts{"oaprestserver:metrics_handler_requests_in_flight",
                        "Requests of the agent's metrics endpoint being answered."})),
  };
  return counters;
}

// True when an "Accept-Encoding" field names gzip without refusing it ("gzip;q=0").
bool AcceptsGzip(const base::http::Header& header) {
  const auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  for (const std::string& field : header.Values("Accept-Encoding")) {
    std::string_view rest = field;
    while (!rest.empty()) {
      // For "br, gzip;q=0.5" the first round takes "br" and leaves " gzip;q=0.5"; without a comma,
      // substr(0, npos) takes all that is left.
      size_t comma = rest.find(',');
      std::string_view part = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      size_t semi = part.find(';');
      if (!base::http::EqualFold(trim(part.substr(0, semi)), "gzip")) continue;
      if (semi == std::string_view::npos) return true;
      std::string_view param = trim(part.substr(semi + 1));
      if (!param.starts_with("q=")) return true;
      // q stays 0 unless a number is read, so "q=0" and "q=abc" both move on to the next entry,
      // while "q=0.5" accepts.
      double q = 0;
      param.remove_prefix(2);
      auto [end, ec] = std::from_chars(param.data(), param.data() + param.size(), q);
      if (ec == std::errc() && q > 0) return true;
    }
  }
  return false;
}

// The exposition of every registered metric, or a 500 with the reason it could not be made.
void WriteExposition(base::http::ResponseWriter& w, bool gzip) {
  const RequestCounters& counters = Counters();
  // Raised before Gather, so the exposition counts the request that is producing it.
  counters.inFlight->Inc();
  int status = 200;
  std::string body;
  auto [families, err] = metrics::DefaultRegistry().Gather();
  if (!err) err = metrics::WriteText(families, body);
  if (err) {
    status = 500;
    // Assigning replaces whatever part of the exposition was already rendered.
    body = "gathering the metrics failed: " + err.Text();
    w.header().Set("Content-Type", "text/plain; charset=utf-8");
  } else {
    w.header().Set("Content-Type", metrics::kTextContentType);
  }
  if (gzip) {
    // If compression fails, the plain body goes out without Content-Encoding.
    if (auto [compressed, gzipErr] = base::crypto::Gzip(body); !gzipErr) {
      body = std::move(compressed);
      w.header().Set("Content-Encoding", "gzip");
    }
  }
  // Set for plain answers too, because caches must keep the two forms apart.
  w.header().Set("Vary", "Accept-Encoding");
  w.WriteHeader(status);
  std::ignore = w.Write(body);  // a client that left has nothing to be told
  counters.inFlight->Dec();
  // Counted after the body was made, so a scrape shows earlier answers but not itself.
  counters.requests->WithLabelValues({std::to_string(status)})->Inc();
}

}  // namespace

base::openapi::server::Responder metricsHandler::Handle(
    const operations::metrics::GetMetricsParams& params,
    const std::shared_ptr<const peldor::auth::Principal>&) const {
  const bool gzip = AcceptsGzip(params.HTTPRequest->header);
  // Only the flag is captured, so the responder does not need params after Handle returns.
  return [gzip](base::http::ResponseWriter& w, const base::openapi::server::Producer&) {
    WriteExposition(w, gzip);
  };
}

}  // namespace peldor::oaprestserver::handlers
