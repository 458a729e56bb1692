#include "base/http/client/pool.h"

#include <algorithm>
#include <future>

#include "base/http/client/redirect.h"
#include "base/strings/strings.h"

namespace peldor::base::http::transfer {
namespace {

long Millis(Duration d) {
  return static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(d).count());
}

// Runs `fn` on the loop thread and waits for it.
void RunOnLoop(const std::function<void()>& fn) {
  std::promise<void> ran;
  MultiLoop::Shared().Post([&] {
    fn();
    ran.set_value();
  });
  ran.get_future().wait();
}

}  // namespace

Pool::Pool(const ClientConfig& config)
    : config_(config), env_(ProxyEnvironment::Read()), trust_(SystemRootsEnvironment::Read()) {
  RunOnLoop([this] { multi_ = NewMulti(); });
}

Pool::~Pool() {
  RunOnLoop([this] {
    auto active = std::move(active_);
    for (auto& [easy, t] : active) {
      curl_multi_remove_handle(t->multi, easy);
      Finish(*t, Failure(FailureKind::kCancelled, 0, "client closed"));
    }
    for (CURLM* multi : retiring_) Cleanup(multi);
    Cleanup(multi_);
  });
}

Result<std::shared_ptr<Transfer>> Pool::Prepare(const Context& ctx, ClientRequest req) {
  auto t = std::make_shared<Transfer>();
  t->url = std::move(req.url);
  t->method = req.method.empty() ? "GET" : std::move(req.method);
  t->body = std::move(req.body);
  t->max_redirects = config_.max_redirects;
  t->tls = config_.tls ? config_.tls->Get() : default_tls_;
  CURL* e = t->easy = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  if (Error err = SetConnection(ctx, *t)) return {nullptr, err};
  t->trust = trust_.For(t->tls);
  SetUpTls(*t, config_.thumbprint);
  if (config_.cookie_jar) {
    curl_easy_setopt(e, CURLOPT_SHARE, config_.cookie_jar->CurlShare());
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
  }
  SetBody(*t, req);
  SetHeader(*t, req);
  // A proxy's answer to CONNECT would otherwise reach the header callback as if it were the
  // server's, and a streamed response would be handed over with the proxy's status and header
  // while the server's were still arriving.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  return {t, {}};
}

Error Pool::SetConnection(const Context& ctx, Transfer& t) const {
  CURL* e = t.easy;
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   Millis(config_.connect_timeout + config_.tls_handshake_timeout));
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  long keepalive = std::max(1L, Millis(config_.tcp_keepalive) / 1000);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, keepalive);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, keepalive);
  curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, std::max(1L, Millis(config_.idle_conn_timeout) / 1000));

  Time now = SystemClock().Now();
  if (config_.timeout > Duration::zero()) t.deadline = now + config_.timeout;
  if (auto deadline = ctx.Deadline()) {
    if (*deadline <= now) {
      return Failure(FailureKind::kTimeout, 0, t.Prefix() + "context deadline exceeded",
                     DeadlineExceeded);
    }
    t.deadline = t.deadline ? std::min(*t.deadline, *deadline) : *deadline;
  }
  SetTimeout(t);
  SetProxy(t);
  return {};
}

void Pool::SetTimeout(Transfer& t) const {
  long left = 0;
  // A hop that starts with no time left times out at once, as libcurl reads 0 as no limit.
  if (t.deadline) left = std::max(1L, Millis(*t.deadline - SystemClock().Now()));
  curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, left);
}

void Pool::SetProxy(Transfer& t) const {
  CURL* e = t.easy;
  // The proxy is always set explicitly, "" for none, so libcurl never reads the environment.
  std::string proxy = config_.proxy_url;
  std::string no_proxy;
  if (proxy.empty() && config_.proxy_from_environment) {
    proxy = env_.ProxyFor(t.url);
    no_proxy = env_.CurlNoProxy();
  }
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(e, CURLOPT_NOPROXY, no_proxy.c_str());
  if (!proxy.empty()) curl_easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
}

void Pool::SetBody(Transfer& t, const ClientRequest& req) const {
  CURL* e = t.easy;
  if (req.body_source != nullptr) {
    t.upload.emplace(kUploadPieces);
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, OnUpload);
    curl_easy_setopt(e, CURLOPT_READDATA, &t);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(req.content_length));
    if (t.method != "PUT") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  } else if (t.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (t.method == "GET" && t.body.empty()) {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.body.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
    if (t.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }
}

void Pool::SetHeader(Transfer& t, const ClientRequest& req) const {
  CURL* e = t.easy;
  bool has_encoding = false;
  std::string cookies;
  for (const auto& [name, value] : req.header.Fields()) {
    if (strings::EqualFold(name, "Cookie")) {
      cookies += cookies.empty() ? value : "; " + value;
      continue;
    }
    has_encoding = has_encoding || strings::EqualFold(name, "Accept-Encoding");
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    t.headers = curl_slist_append(t.headers, line.c_str());
  }
  if (!req.header.Has("Content-Type") && !t.body.empty()) {
    t.headers = curl_slist_append(t.headers, "Content-Type:");
  }
  t.headers = curl_slist_append(t.headers, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
  if (!has_encoding) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
  // Given cookies join the jar's in one Cookie field: as a field of their own, libcurl would
  // send the jar's in a second one.
  if (!cookies.empty()) {
    t.cookies = std::move(cookies);
    curl_easy_setopt(e, CURLOPT_COOKIE, t.cookies.c_str());
  }
}

void Pool::LimitBody(Transfer& t) const {
  if (config_.max_response_bytes <= 0) return;
  t.max_body = config_.max_response_bytes;
  curl_easy_setopt(t.easy, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(config_.max_response_bytes));
}

DoneCallback Pool::Launch(const Context& ctx, std::shared_ptr<Transfer> t) {
  MultiLoop::Shared().Post([this, t] {
    KeepOrCloseConnection(*t);
    t->multi = multi_;
    ++in_flight_[multi_];
    active_[t->easy] = t;
    curl_multi_add_handle(multi_, t->easy);
    MultiLoop::Shared().Kick(multi_);
  });
  return ctx.OnDone([this, t, ctx] {
    Error cause = ctx.Err();
    MultiLoop::Shared().Post([this, t, cause] {
      if (!Remove(*t)) return;
      bool deadline = cause == DeadlineExceeded;
      Finish(*t, Failure(deadline ? FailureKind::kTimeout : FailureKind::kCancelled, 0,
                         t->Prefix() + ErrorString(cause), cause));
    });
  });
}

// libcurl keeps every connection it opened until it has been idle for the idle time-out; to keep
// at most max_idle_conns_per_host of a host's, a transfer beyond that many under way gets a
// connection of its own, closed after it, and never takes one that may stay.
void Pool::KeepOrCloseConnection(Transfer& t) {
  if (config_.max_idle_conns_per_host <= 0) return;
  auto [host, port] = HostPort(t.url);
  std::string key = host + ":" + port;
  int& keeping = keeping_[key];
  bool keeps = keeping < config_.max_idle_conns_per_host;
  if (keeps) {
    ++keeping;
    t.keeps_for = std::move(key);
  }
  curl_easy_setopt(t.easy, CURLOPT_FRESH_CONNECT, keeps ? 0L : 1L);
  curl_easy_setopt(t.easy, CURLOPT_FORBID_REUSE, keeps ? 0L : 1L);
}

void Pool::ReleaseConnection(Transfer& t) {
  if (t.keeps_for.empty()) return;
  auto kept = keeping_.find(t.keeps_for);
  if (--kept->second == 0) keeping_.erase(kept);
  t.keeps_for.clear();
}

void Pool::CloseIdle() {
  RunOnLoop([this] {
    CURLM* old = multi_;
    multi_ = NewMulti();
    if (in_flight_[old] == 0) {
      Cleanup(old);
    } else {
      retiring_.insert(old);
    }
  });
}

void Pool::OnDone(CURLMsg* msg) {
  auto it = active_.find(msg->easy_handle);
  if (it == active_.end()) return;
  std::shared_ptr<Transfer> t = it->second;
  CURLcode code = msg->data.result;
  if (code == CURLE_OK && !t->next_url.empty()) {
    ApplyRedirect(*t);
    StartHopTls(*t);
    SetProxy(*t);
    ReleaseConnection(*t);
    KeepOrCloseConnection(*t);
    Restart(*t);
    return;
  }
  if (code != CURLE_OK && PrepareSecondHandshake(*t)) {
    // Nothing of the hop's request was sent before its handshake failed: the hop starts again
    // on a new connection, made by the second handshake.
    Restart(*t);
    return;
  }
  Remove(*t);
  if (config_.cookie_jar) config_.cookie_jar->AfterTransfer();
  Finish(*t, code == CURLE_OK ? Error() : Classify(*t, code));
}

void Pool::Restart(Transfer& t) const {
  SetTimeout(t);
  curl_multi_remove_handle(t.multi, t.easy);
  curl_multi_add_handle(t.multi, t.easy);
}

bool Pool::ResumePaused() {
  bool left = false;
  for (auto& [easy, t] : active_) {
    if (t->paused == 0) continue;
    int want = t->paused;
    if ((want & CURLPAUSE_RECV) != 0 &&
        (t->chunks->IsClosed() || t->chunks->Len() < t->chunks->Cap())) {
      want &= ~CURLPAUSE_RECV;
    }
    if ((want & CURLPAUSE_SEND) != 0 && (t->upload->IsClosed() || t->upload->Len() > 0)) {
      want &= ~CURLPAUSE_SEND;
    }
    if (want != t->paused) {
      t->paused = want;
      curl_easy_pause(easy, want);
    }
    left = left || t->paused != 0;
  }
  return left;
}

CURLM* Pool::NewMulti() {
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(config_.max_idle_conns));
  if (config_.max_conns_per_host > 0) {
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                      static_cast<long>(config_.max_conns_per_host));
  }
  MultiLoop::Shared().Attach(multi, this);
  in_flight_[multi] = 0;
  return multi;
}

void Pool::Cleanup(CURLM* multi) {
  curl_multi_cleanup(multi);
  MultiLoop::Shared().Detach(multi);
  in_flight_.erase(multi);
}

// A retired handle that carries no more transfers is cleaned up on the next turn of the loop,
// as the loop may still be walking it now.
bool Pool::Remove(Transfer& t) {
  auto it = active_.find(t.easy);
  if (it == active_.end()) return false;
  active_.erase(it);
  ReleaseConnection(t);
  curl_multi_remove_handle(t.multi, t.easy);
  if (--in_flight_[t.multi] == 0 && retiring_.contains(t.multi)) {
    MultiLoop::Shared().Post([this, multi = t.multi] {
      if (retiring_.erase(multi) > 0) Cleanup(multi);
    });
  }
  return true;
}

void Pool::Finish(Transfer& t, Error err) {
  if (t.finished) return;
  t.finished = true;
  if (t.upload) t.upload->Close();
  if (t.on_done) t.on_done(std::move(err));
}

}  // namespace peldor::base::http::transfer
