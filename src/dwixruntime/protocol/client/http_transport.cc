/*
 * Sends one request through a fixed sequence: processors, the HTTP client, then acceptors. A
 * processor's error ends the call before anything is sent, and a failed exchange returns before
 * any acceptor runs. The caller gets the response with its body still streaming.
 */
#include "dwixruntime/protocol/client/http_transport.h"

#include <utility>

#include "base/errors/panic.h"

namespace peldor::dwixruntime::protocol::client {

HttpTransport::HttpTransport() : httpClient_(base::http::NewClient({})) {}

base::Result<base::http::StreamedResponse> HttpTransport::Execute(
    const core::ExecutionContextPtr& execCtx, base::http::ClientRequest request) const {
  if (execCtx == nullptr) throw base::Panic("execution context must not be nil");
  auto fail = [](base::Error err) {
    base::Result<base::http::StreamedResponse> r;
    r.err = std::move(err);
    return r;
  };
  const std::shared_ptr<core::RuntimeData>& runtimeData = execCtx->RuntimeData();
  // Pointers to the two lists, so that neither is copied for a call.
  for (const auto* processors : {&core::GetRequestProcessors(runtimeData), &requestProcessors_}) {
    for (const core::RequestProcessor& process : *processors) {
      // The same request goes through them in turn, so a later processor works on what earlier
      // ones left.
      if (base::Error err = process(request)) return fail(err);
    }
  }
  auto response = httpClient_->Stream(execCtx->Context(), std::move(request));
  if (response.err) return response;
  const std::vector<core::ResponseAcceptor>& contextAcceptors =
      core::GetResponseAcceptors(runtimeData);
  // Without acceptors the header is not copied.
  if (!contextAcceptors.empty() || !responseAcceptors_.empty()) {
    // Acceptors see the status and header; the body is still on its way.
    base::http::ClientResponse head;
    head.status = response.value.status;
    head.header = response.value.header;
    head.status_text = response.value.status_text;
    for (const auto* acceptors : {&contextAcceptors, &responseAcceptors_}) {
      for (const core::ResponseAcceptor& accept : *acceptors) accept(head);
    }
  }
  return response;
}

}  // namespace peldor::dwixruntime::protocol::client
