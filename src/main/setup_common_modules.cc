#include "main/setup_common_modules.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <cstdlib>

#include "base/gofmt/path.h"
#include "base/sync/select.h"
#include "base/sync/timer.h"
#include "plogger/field.h"
#include "plogger/loggers.h"
#include "util/env_vars.h"

namespace peldor {
namespace {

// "https" becomes "wss", "http" "ws"; anything else is empty.
std::string WebSocketScheme(std::string_view scheme) {
  if (scheme == "https") return "wss";
  if (scheme == "http") return "ws";
  return "";
}

}  // namespace

void cancelAndWait(const base::CancelFunc& cancel, const base::DoneSignal& done,
                   base::Duration bound, const char* inTime, const char* tooLate,
                   base::Clock& clock) {
  cancel();
  base::Timer timer(bound, clock);
  base::Select sel;
  const int finished = sel.Recv(done.C());
  sel.Recv(timer.C());
  if (sel.Wait().index == finished) {
    timer.Stop();
    plogger::GetLogger().Info(inTime);
  } else {
    plogger::GetLogger().Warn(tooLate);
  }
}

std::string OrlakWebSocketBaseURL(const std::string& orlakUrl) {
  if (orlakUrl.empty()) plogger::GetLogger().Fatal("Environment variable ORLAK_URL does not exist");
  auto parsed = boost::urls::parse_uri_reference(orlakUrl);
  if (!parsed) plogger::GetLogger().Fatal("Error while parsing orlak URL: " + orlakUrl);
  boost::urls::url url = *parsed;
  std::string scheme = WebSocketScheme(url.scheme());
  if (scheme.empty()) {
    plogger::GetLogger().Fatal("Unsupported scheme", plogger::String("orlakURL", orlakUrl));
  }
  url.set_scheme(scheme);
  return std::string(url.buffer());
}

std::string SltGUID(const std::string& sltId) {
  if (sltId.empty()) return "";
  if (sltId.size() < 36) plogger::GetLogger().Fatal("Invalid SLT ID");
  return sltId.substr(sltId.size() - 36);
}

std::string DispatcherProxyURL() {
  for (const char* prefix : {"HTTPS_PROXY_", "HTTP_PROXY_"}) {
    std::string p(prefix);
    std::string host = util::GetEnvVar((p + "HOST").c_str());
    if (host.empty()) continue;
    boost::urls::url url;
    url.set_scheme("http");
    url.set_host(host);
    if (std::string port = util::GetEnvVar((p + "PORT").c_str()); !port.empty()) url.set_port(port);
    if (std::string user = util::GetEnvVar((p + "USER").c_str()); !user.empty()) {
      url.set_user(user);
      url.set_password(util::GetEnvVar((p + "PWD").c_str()));
    }
    return std::string(url.buffer());
  }
  return "";
}

std::string configureObsUrl(const std::string& gwBaseUrl, const std::string& sltId) {
  auto parsed = boost::urls::parse_uri_reference(gwBaseUrl);
  if (!parsed) {
    plogger::GetLogger().Fatal("Improper value for ENV", plogger::String("GW_BASE_URL", gwBaseUrl));
  }
  boost::urls::url url = *parsed;
  std::string scheme = WebSocketScheme(url.scheme());
  if (scheme.empty()) {
    plogger::GetLogger().Fatal("Unsupported scheme", plogger::String("GW_BASE_URL", gwBaseUrl));
  }
  url.set_scheme(scheme);
  url.set_path(
      base::gofmt::path::Join({std::string(url.path()), "/agents/observability-agent", sltId}));
  return std::string(url.buffer()) + "/";
}

}  // namespace peldor
