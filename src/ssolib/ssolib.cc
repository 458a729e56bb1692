#include "ssolib/ssolib.h"

#include <fmt/format.h>

#include <mutex>

#include "base/errors/panic.h"

namespace peldor::ssolib {
namespace {

std::mutex mu;
std::string sdkUrl;

}  // namespace

base::Result<std::string> Init(const sltservices::SltSa& sltsa) {
  if (sltsa.Host.empty()) throw base::Panic("Cannot construct SLT URL");
  // An IPv6 literal needs its brackets inside a URL.
  const bool ipv6 = sltsa.Host.find(':') != std::string::npos && sltsa.Host.front() != '[';
  std::string url = ipv6 ? fmt::format("https://[{}]:{}/sdk", sltsa.Host, sltsa.Port)
                         : fmt::format("https://{}:{}/sdk", sltsa.Host, sltsa.Port);
  std::lock_guard lock(mu);
  sdkUrl = url;
  return {url, {}};
}

}  // namespace peldor::ssolib
