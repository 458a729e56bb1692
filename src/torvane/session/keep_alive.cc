/*
 * Binds a probe that takes a transport to `rt`, giving the argument-free probe NewHandlerSOAP
 * expects; an empty handler stays an empty probe.
 */
#include "torvane/session/keep_alive.h"

namespace peldor::torvane::session {

std::shared_ptr<keepalive::HandlerSOAP> KeepAliveHandler(
    std::shared_ptr<dal25::soap::RoundTripper> rt, base::Duration idle,
    std::function<base::Error(dal25::soap::RoundTripper&)> handler, keepalive::Options options) {
  std::function<base::Error()> send;
  // `rt` is copied into the probe, which leaves the original to be moved below.
  if (handler) send = [rt, handler = std::move(handler)] { return handler(*rt); };
  return keepalive::NewHandlerSOAP(std::move(rt), idle, std::move(send), options);
}

}  // namespace peldor::torvane::session
