/*
 * Builds the process's tracer from the run-time environment and the settings, and wraps it so that
 * request handlers get server spans. NewJaegerTracer first settles the agent's address and the
 * sampler, then opens the UDP sender, puts it behind a reporter and gives the sampler and the
 * reporter to the tracer. The same tracer object becomes the global one and backs the returned
 * helper, so closing the helper closes it for both. A failure returns a null helper before the
 * global tracer is touched.
 */
#include "tracing/tracing.h"

#include <fmt/format.h>
#include <unistd.h>

#include <boost/url/parse.hpp>
#include <cstdlib>
#include <utility>

#include "base/trace/reporter.h"
#include "base/trace/sampler.h"
#include "base/trace/sender.h"
#include "base/trace/tracer.h"
#include "pcommon/runtime_env.h"
#include "tracing/logger.h"

namespace peldor::tracing {
namespace {

namespace trace = base::trace;

constexpr double kAgentSamplingRate = 0.5;

class jaegerTracer final : public TraceHelper {
 public:
  explicit jaegerTracer(std::shared_ptr<trace::Tracer> tracer) : tracer_(std::move(tracer)) {}

  void Close() override { tracer_->Close(); }

  std::shared_ptr<trace::Span> CreateSpanFromHTTPRequest(HTTPRequest& r,
                                                         std::string_view operationName) override {
    trace::StartSpanOptions options;
    // The parent must be read before Inject below overwrites the same headers. An extraction error
    // is not passed on: child_of stays unset and the span starts a new trace.
    auto [parent, err] = tracer_->Extract(r.Header);
    if (!err) options.child_of = parent;
    std::shared_ptr<trace::Span> span = tracer_->StartSpan(std::string(operationName), options);
    span->SetTag("http.method", r.Method);
    span->SetTag("http.url", r.URL);
    span->SetTag("span.kind", std::string("server"));
    tracer_->Inject(span->Context(), r.Header);
    return span;
  }

 private:
  std::shared_ptr<trace::Tracer> tracer_;
};

// The agent's address on the gateway: the URL's host without its port, and `port`.
base::Result<std::string> GatewayAgentHostPort(const std::string& url, std::string_view port) {
  auto parsed = boost::urls::parse_uri_reference(url);
  if (!parsed) {
    return {"", base::Error::New(fmt::format("parse \"{}\": {}", url, parsed.error().message()))};
  }
  // The parser stops a port at its first non-digit and reads the rest as a path that does not
  // begin with "/", which only a malformed port can cause after an authority.
  if (parsed->has_authority() && !parsed->encoded_path().empty() &&
      parsed->encoded_path().front() != '/') {
    std::string_view badPort = parsed->encoded_host_and_port();
    badPort.remove_prefix(parsed->encoded_host().size());
    std::string_view rest = parsed->encoded_path();
    rest = rest.substr(0, rest.find('/'));
    return {"", base::Error::New(fmt::format("parse \"{}\": invalid port \"{}{}\" after host", url,
                                             badPort, rest))};
  }
  // The address comes without brackets, so "[::1]:8443" yields "::1" here and "[::1]:5483" in the
  // result when `port` is 5483.
  std::string host = parsed->host_address();
  // An IPv6 literal keeps its brackets so that the port stays apart from it.
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return {fmt::format("{}:{}", host, port), {}};
}

std::string Hostname() {
  // The zeroed buffer and the length one byte short keep the name terminated even if it is cut.
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

}  // namespace

base::Result<std::shared_ptr<TraceHelper>> NewJaegerTracer(std::string_view serviceName,
                                                           std::string_view runtimeEnv,
                                                           const Settings& settings) {
  const plogger::Plogger logger = Loggers().Logger();
  std::string hostPort = settings.AgentHostPort;
  // Stays null outside the two environments tested below, which leaves the choice of sampling to
  // the tracing client.
  std::shared_ptr<trace::Sampler> sampler;
  if (pcommon::IsEnvOAP(runtimeEnv)) {
    logger.Info("Setting jeager tracer with custom URL and SamplerTypeProbabilistic");
    std::string url;
    // A URL in the settings wins even when it is empty; the variable is read only when the setting
    // is absent.
    if (settings.GwBaseURL) {
      url = *settings.GwBaseURL;
    } else if (const char* v = std::getenv("GW_BASE_URL")) {
      url = v;
    }
    auto [agent, err] = GatewayAgentHostPort(url, settings.AgentPortInAgentEnv);
    if (err) return {nullptr, err};
    logger.Info("Setting the custom URL to publish traces",
                plogger::String("tracerHostPort", agent));
    hostPort = agent;
    sampler = trace::NewProbabilisticSampler(kAgentSamplingRate);
  } else if (pcommon::IsEnvSLTSA(runtimeEnv)) {
    logger.Info("Setting jeager tracer with SamplerTypeConst");
    sampler = trace::NewConstSampler(true);
  }

  auto [sender, err] = trace::NewUDPSender(
      hostPort, trace::Process{std::string(serviceName), {{"hostname", Hostname()}}},
      trace::kUDPPacketMaxLength);
  if (err) return {nullptr, err};
  // A null logger or clock set explicitly in the settings falls back to the same default as an
  // untouched field.
  std::shared_ptr<trace::Logger> clientLogger =
      settings.ClientLogger ? settings.ClientLogger : trace::StdLogger();
  base::Clock* clock = settings.Clock ? settings.Clock : &base::SystemClock();
  // Each reported span goes both to the queue for the agent and to the client logger.
  auto reporter = trace::NewCompositeReporter(
      {trace::NewRemoteReporter(std::move(sender), {.queue_size = 100,
                                                    .flush_interval = std::chrono::seconds(1),
                                                    .clock = clock,
                                                    .logger = clientLogger}),
       trace::NewLoggingReporter(clientLogger)});
  auto tracer = trace::Tracer::New({.service_name = std::string(serviceName),
                                    .sampler = sampler,
                                    .reporter = std::move(reporter),
                                    .zipkin_shared_rpc_span = true,
                                    .clock = clock});
  // The global tracer gets its reference first, because the next line moves `tracer` into the
  // helper and leaves it null.
  trace::SetGlobalTracer(tracer);
  return {std::make_shared<jaegerTracer>(std::move(tracer)), {}};
}

}  // namespace peldor::tracing
