// The transfers of one client: their libcurl multi handle (with its cache of idle connections),
// the options each transfer is set up with, and their end, driven by the process's multi loop.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/http/client/client.h"
#include "base/http/client/client_tls.h"
#include "base/http/client/multi_loop.h"
#include "base/http/client/transfer.h"
#include "base/http/client/trust_store.h"
#include "base/http/proxy.h"

namespace peldor::base::http::transfer {

class Pool final : public MultiOwner {
 public:
  explicit Pool(const ClientConfig& config);
  ~Pool() override;

  // Caller's thread: a transfer ready to go, or an error for a request that cannot be made.
  Result<std::shared_ptr<Transfer>> Prepare(const Context& ctx, ClientRequest req);
  // Caller's thread, before Launch: a streamed response is not limited here.
  void LimitBody(Transfer& t) const;
  // Any thread: starts the transfer on the loop, ends it when `ctx` ends.
  DoneCallback Launch(const Context& ctx, std::shared_ptr<Transfer> t);
  // Any thread: later transfers go to a fresh multi handle; the current one, with its cache of
  // idle connections, is cleaned up once the transfers it still carries have ended.
  void CloseIdle();

  void OnDone(CURLMsg* msg) override;
  bool ResumePaused() override;

 private:
  // Connection, time-out and proxy options; an error when the context's deadline has passed.
  Error SetConnection(const Context& ctx, Transfer& t) const;
  // The time left of the transfer's deadline, for the hop about to start.
  void SetTimeout(Transfer& t) const;
  // The proxy of the hop's URL.
  void SetProxy(Transfer& t) const;
  void SetBody(Transfer& t, const ClientRequest& req) const;
  void SetHeader(Transfer& t, const ClientRequest& req) const;

  CURLM* NewMulti();
  void Cleanup(CURLM* multi);
  // Loop thread, before each hop starts: whether its connection may stay open after it.
  void KeepOrCloseConnection(Transfer& t);
  // Loop thread, when a hop ends: its connection no longer counts among those kept open.
  void ReleaseConnection(Transfer& t);
  // Loop thread: runs the transfer's current hop (again) on its multi handle.
  void Restart(Transfer& t) const;
  // Takes an active transfer off its multi handle; false when it was not active.
  bool Remove(Transfer& t);
  static void Finish(Transfer& t, Error err);

  const ClientConfig& config_;
  ProxyEnvironment env_;
  TrustStores trust_;
  // The settings of a client made without any: one snapshot for all its transfers, so that they
  // share one trust store instead of each reading the system's authorities again.
  const std::shared_ptr<const ClientTlsConfig> default_tls_ =
      std::make_shared<const ClientTlsConfig>();
  // Loop thread only: the handle new transfers go to, retired handles still carrying
  // transfers, the transfers in flight on each handle, and every active transfer.
  CURLM* multi_ = nullptr;
  std::unordered_set<CURLM*> retiring_;
  std::unordered_map<CURLM*, int> in_flight_;
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_;
  // Loop thread only: per "host:port", the transfers under way whose connections stay open
  // after them (max_idle_conns_per_host).
  std::unordered_map<std::string, int> keeping_;
};

}  // namespace peldor::base::http::transfer
