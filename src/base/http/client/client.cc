#include "base/http/client/client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/http/client/multi_loop.h"
#include "base/http/client/thumbprint.h"
#include "base/http/proxy.h"

namespace peldor::base::http {
namespace {

long Millis(Duration d) {
  return static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(d).count());
}

// "host:port" of a URL, the port defaulted from the scheme.
std::pair<std::string, std::string> HostPort(std::string_view url) {
  auto sep = url.find("://");
  std::string scheme(url.substr(0, sep == std::string_view::npos ? 0 : sep));
  std::string_view rest = sep == std::string_view::npos ? url : url.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string host, port;
  if (!rest.empty() && rest.front() == '[') {
    auto close = rest.find(']');
    host = std::string(rest.substr(1, close - 1));
    if (close + 1 < rest.size() && rest[close + 1] == ':') port = rest.substr(close + 2);
  } else if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = std::string(rest.substr(0, colon));
    port = std::string(rest.substr(colon + 1));
  } else {
    host = std::string(rest);
  }
  if (port.empty()) port = scheme == "https" ? "443" : "80";
  return {host, port};
}

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return std::string(s);
}

class Pool;

// One request on its way. Created on the caller's thread, then owned by the loop until done.
struct Transfer {
  Pool* pool = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string url;
  std::string method;
  std::string body;
  char errbuf[CURL_ERROR_SIZE] = {};

  // TLS pinning, read by the verify callback during the handshake.
  const ClientTlsConfig* tls = nullptr;
  std::string host;
  std::string pin;
  bool chain_error = false;
  bool leaf_error = false;

  // The answer.
  int status = 0;
  Header header;
  std::string response_body;
  bool header_done = false;

  // Streaming: pieces go to `chunks`; `on_header` fires once when the final header is in.
  bool streaming = false;
  std::optional<Chan<std::string>> chunks;
  std::function<void()> on_header;
  bool paused = false;

  // Completion, called once on the loop thread.
  std::function<void(Error)> on_done;
  bool finished = false;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
};

Error Failure(FailureKind kind, int code, const std::string& text) {
  return Error::WithPayload(text, ClientFailure{kind, code});
}

Error Classify(Transfer& t, CURLcode code) {
  std::string detail = t.errbuf[0] ? t.errbuf : curl_easy_strerror(code);
  while (!detail.empty() && detail.back() == '\n') detail.pop_back();
  std::string text = t.method + " \"" + t.url + "\": " + detail;
  long os_errno = 0;
  curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &os_errno);
  FailureKind kind = FailureKind::kOther;
  bool asn1 = detail.find("ASN1") != std::string::npos || detail.find("asn1") != std::string::npos;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      kind = FailureKind::kTimeout;
      break;
    case CURLE_SSL_CERTPROBLEM:
      kind = FailureKind::kBadCertificate;
      break;
    case CURLE_COULDNT_CONNECT:
      kind = os_errno == ECONNREFUSED ? FailureKind::kRefused : FailureKind::kNetwork;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      kind = FailureKind::kNetwork;
      break;
    default:
      kind = asn1 ? FailureKind::kBadCertificate : FailureKind::kOther;
  }
  if (kind == FailureKind::kOther && asn1) kind = FailureKind::kBadCertificate;
  return Failure(kind, code, text);
}

// The verify callback of a pinned peer: the usual checks, then the pin as the last word, but
// never for a certificate outside its validity period.
int VerifyPinned(int preverify_ok, X509_STORE_CTX* store) {
  auto* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* t = static_cast<Transfer*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (t == nullptr) return preverify_ok;
  int depth = X509_STORE_CTX_get_error_depth(store);
  if (depth > 0) {
    if (!preverify_ok) {
      t->chain_error = true;
      X509_STORE_CTX_set_error(store, X509_V_OK);
    }
    return 1;
  }
  X509* leaf = X509_STORE_CTX_get_current_cert(store);
  if (X509_cmp_current_time(X509_get0_notAfter(leaf)) < 0 ||
      X509_cmp_current_time(X509_get0_notBefore(leaf)) > 0) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_HAS_EXPIRED);
    return 0;
  }
  if (!preverify_ok) t->leaf_error = true;
  unsigned char ip[16];
  bool is_ip =
      inet_pton(AF_INET, t->host.c_str(), ip) == 1 || inet_pton(AF_INET6, t->host.c_str(), ip) == 1;
  bool host_ok = is_ip ? X509_check_ip_asc(leaf, t->host.c_str(), 0) == 1
                       : X509_check_host(leaf, t->host.c_str(), t->host.size(), 0, nullptr) == 1;
  if (preverify_ok && !t->chain_error && !t->leaf_error && host_ok) return 1;
  unsigned char* der = nullptr;
  int n = i2d_X509(leaf, &der);
  std::string thumb = n > 0 ? ThumbprintSHA1(std::string_view(reinterpret_cast<char*>(der),
                                                              static_cast<std::size_t>(n)))
                            : "";
  OPENSSL_free(der);
  if (thumb == t->pin) {
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  if (preverify_ok) X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
  return 0;
}

X509_STORE* StoreFromPem(const std::string& pem) {
  X509_STORE* store = X509_STORE_new();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
  }
  ERR_clear_error();
  BIO_free(bio);
  return store;
}

CURLcode SetUpTls(CURL*, void* ssl_ctx, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  if (t->tls->roots == RootsMode::kPem) {
    SSL_CTX_set_cert_store(ctx, StoreFromPem(t->tls->roots_pem));
  } else if (t->tls->roots == RootsMode::kNone) {
    SSL_CTX_set_cert_store(ctx, X509_STORE_new());
  }
  if (!t->pin.empty()) {
    SSL_CTX_set_app_data(ctx, t);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, VerifyPinned);
  }
  return CURLE_OK;
}

size_t OnHeaderLine(char* data, size_t size, size_t n, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    t->header = Header();
    auto sp = line.find(' ');
    t->status =
        sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    return size * n;
  }
  std::string trimmed = Trim(line);
  if (trimmed.empty()) {
    bool interim = t->status / 100 == 1;
    bool redirect = (t->status == 301 || t->status == 302 || t->status == 303 || t->status == 307 ||
                     t->status == 308) &&
                    t->header.Has("Location");
    if (!interim && !redirect && !t->header_done) {
      t->header_done = true;
      if (t->on_header) t->on_header();
    }
    return size * n;
  }
  auto colon = trimmed.find(':');
  if (colon != std::string::npos) {
    t->header.Add(trimmed.substr(0, colon), Trim(std::string_view(trimmed).substr(colon + 1)));
  }
  return size * n;
}

size_t OnBody(char* data, size_t size, size_t n, void* userp);

class Pool final : public MultiOwner {
 public:
  explicit Pool(const ClientConfig& config) : config_(config) {
    env_ = ProxyEnvironment::Read();
    std::promise<void> ready;
    MultiLoop::Shared().Post([&] {
      multi_ = curl_multi_init();
      curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
      curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(config_.max_idle_conns));
      if (config_.max_conns_per_host > 0) {
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS,
                          static_cast<long>(config_.max_conns_per_host));
      }
      MultiLoop::Shared().Attach(multi_, this);
      ready.set_value();
    });
    ready.get_future().wait();
  }

  ~Pool() override {
    std::promise<void> gone;
    MultiLoop::Shared().Post([&] {
      auto active = std::move(active_);
      for (auto& [easy, t] : active) {
        curl_multi_remove_handle(multi_, easy);
        Finish(*t, Failure(FailureKind::kCancelled, 0, "client closed"));
      }
      curl_multi_cleanup(multi_);
      MultiLoop::Shared().Detach(multi_);
      gone.set_value();
    });
    gone.get_future().wait();
  }

  // Caller's thread: a transfer ready to go, or an error for a request that cannot be made.
  Result<std::shared_ptr<Transfer>> Prepare(const Context& ctx, const ClientRequest& req) {
    auto t = std::make_shared<Transfer>();
    t->pool = this;
    t->url = req.url;
    t->method = req.method.empty() ? "GET" : req.method;
    t->body = req.body;
    t->tls = &config_.tls;
    CURL* e = t->easy = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, config_.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(config_.max_redirects));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     Millis(config_.connect_timeout + config_.tls_handshake_timeout));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    long keepalive = std::max(1L, Millis(config_.tcp_keepalive) / 1000);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, keepalive);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, keepalive);
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN,
                     std::max(1L, Millis(config_.idle_conn_timeout) / 1000));

    long timeout = config_.timeout > Duration::zero() ? Millis(config_.timeout) : 0;
    if (auto deadline = ctx.Deadline()) {
      long left = Millis(*deadline - SystemClock().Now());
      if (left <= 0) {
        return {nullptr, Failure(FailureKind::kTimeout, 0,
                                 t->method + " \"" + t->url + "\": context deadline exceeded")};
      }
      timeout = timeout == 0 ? left : std::min(timeout, left);
    }
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout);

    // The proxy is always set explicitly, "" for none, so libcurl never reads the environment.
    std::string proxy = config_.proxy_url;
    std::string no_proxy;
    if (proxy.empty() && config_.proxy_from_environment) {
      proxy = env_.ProxyFor(t->url);
      no_proxy = env_.CurlNoProxy();
    }
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, no_proxy.c_str());
    if (!proxy.empty()) curl_easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);

    // TLS.
    const ClientTlsConfig& tls = config_.tls;
    auto [host, port] = HostPort(t->url);
    t->host = host;
    if (tls.insecure_skip_verify) {
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    } else {
      if (tls.thumbprint) {
        bool v6 = host.find(':') != std::string::npos;
        t->pin = tls.thumbprint((v6 ? "[" + host + "]" : host) + ":" + port);
      }
      // With a pin the host name is checked in the verify callback, which may overrule it.
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, t->pin.empty() ? 2L : 0L);
      // A resumed session skips the verify callback: a pinned peer proves itself every time.
      if (!t->pin.empty()) curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, SetUpTls);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, t.get());
    if (!tls.client_cert_pem.empty()) {
      curl_blob cert{const_cast<char*>(tls.client_cert_pem.data()), tls.client_cert_pem.size(),
                     CURL_BLOB_COPY};
      curl_blob key{const_cast<char*>(tls.client_key_pem.data()), tls.client_key_pem.size(),
                    CURL_BLOB_COPY};
      curl_easy_setopt(e, CURLOPT_SSLCERT_BLOB, &cert);
      curl_easy_setopt(e, CURLOPT_SSLCERTTYPE, "PEM");
      curl_easy_setopt(e, CURLOPT_SSLKEY_BLOB, &key);
      curl_easy_setopt(e, CURLOPT_SSLKEYTYPE, "PEM");
    }

    if (config_.cookie_jar) {
      curl_easy_setopt(e, CURLOPT_SHARE, config_.cookie_jar->CurlShare());
      curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    }

    // Method and body.
    if (t->method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (t->method == "GET" && t->body.empty()) {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
      if (t->method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t->method.c_str());
    }

    bool has_encoding = false;
    for (const auto& [name, value] : req.header.Fields()) {
      has_encoding = has_encoding || EqualFold(name, "Accept-Encoding");
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      t->headers = curl_slist_append(t->headers, line.c_str());
    }
    if (!req.header.Has("Content-Type") && !t->body.empty()) {
      t->headers = curl_slist_append(t->headers, "Content-Type:");
    }
    t->headers = curl_slist_append(t->headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    if (!has_encoding) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    return {t, {}};
  }

  // Any thread: starts the transfer on the loop, ends it when `ctx` ends.
  DoneCallback Launch(const Context& ctx, std::shared_ptr<Transfer> t) {
    MultiLoop::Shared().Post([this, t] {
      active_[t->easy] = t;
      curl_multi_add_handle(multi_, t->easy);
      MultiLoop::Shared().Kick(multi_);
    });
    return ctx.OnDone([this, t, ctx] {
      Error cause = ctx.Err();
      MultiLoop::Shared().Post([this, t, cause] {
        auto it = active_.find(t->easy);
        if (it == active_.end()) return;
        active_.erase(it);
        curl_multi_remove_handle(multi_, t->easy);
        bool deadline = cause == DeadlineExceeded;
        Finish(*t, Failure(deadline ? FailureKind::kTimeout : FailureKind::kCancelled, 0,
                           t->method + " \"" + t->url + "\": " + ErrorString(cause)));
      });
    });
  }

  void OnDone(CURLMsg* msg) override {
    auto it = active_.find(msg->easy_handle);
    if (it == active_.end()) return;
    std::shared_ptr<Transfer> t = it->second;
    CURLcode code = msg->data.result;
    active_.erase(it);
    curl_multi_remove_handle(multi_, t->easy);
    if (config_.cookie_jar) config_.cookie_jar->AfterTransfer();
    Finish(*t, code == CURLE_OK ? Error() : Classify(*t, code));
  }

  bool ResumePaused() override {
    bool left = false;
    for (auto& [easy, t] : active_) {
      if (!t->paused) continue;
      if (t->chunks->IsClosed() || t->chunks->Len() < t->chunks->Cap()) {
        t->paused = false;
        curl_easy_pause(easy, CURLPAUSE_CONT);
      }
      left = left || t->paused;
    }
    return left;
  }

  void Paused(Transfer& t) {
    t.paused = true;
    MultiLoop::Shared().MarkPaused(multi_);
  }

  const ClientConfig& config() const { return config_; }

 private:
  static void Finish(Transfer& t, Error err) {
    if (t.finished) return;
    t.finished = true;
    if (t.on_done) t.on_done(std::move(err));
  }

  const ClientConfig& config_;
  ProxyEnvironment env_;
  CURLM* multi_ = nullptr;
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_;  // loop thread only
};

size_t OnBody(char* data, size_t size, size_t n, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  size_t bytes = size * n;
  if (!t->streaming) {
    t->response_body.append(data, bytes);
    return bytes;
  }
  if (!t->header_done) {
    t->header_done = true;
    if (t->on_header) t->on_header();
  }
  if (t->chunks->IsClosed()) return 0;  // the reader gave up: end the transfer
  if (t->chunks->Len() >= t->chunks->Cap() || !t->chunks->TrySend(std::string(data, bytes))) {
    // libcurl hands the same bytes again when the transfer resumes.
    t->pool->Paused(*t);
    return CURL_WRITEFUNC_PAUSE;
  }
  return bytes;
}

class CurlClient final : public Client {
 public:
  explicit CurlClient(ClientConfig config) : config_(std::move(config)), pool_(config_) {}

  Result<ClientResponse> Do(const Context& ctx, const ClientRequest& request) override {
    if (Error err = ctx.Err()) return {{}, CancelError(request, err)};
    auto [t, err] = pool_.Prepare(ctx, request);
    if (err) return {{}, err};
    std::promise<Error> done;
    t->on_done = [&done](Error e) { done.set_value(std::move(e)); };
    DoneCallback watch = pool_.Launch(ctx, t);
    Error result = done.get_future().get();
    watch.Stop();
    if (result) return {{}, result};
    ClientResponse res;
    res.status = t->status;
    res.header = std::move(t->header);
    res.body = std::move(t->response_body);
    return {std::move(res), {}};
  }

  Result<StreamedResponse> Stream(const Context& ctx, const ClientRequest& request) override {
    auto fail = [](Error e) {
      Result<StreamedResponse> r;
      r.err = std::move(e);
      return r;
    };
    if (Error err = ctx.Err()) return fail(CancelError(request, err));
    auto [t, err] = pool_.Prepare(ctx, request);
    if (err) return fail(err);
    StreamedResponse res;
    res.body = Chan<std::string>(std::max<std::size_t>(1, config_.stream_buffer));
    t->streaming = true;
    t->chunks = res.body;
    auto header = std::make_shared<std::promise<Error>>();
    t->on_header = [header] { header->set_value(Error()); };
    Chan<std::string> body = res.body;
    Chan<Error> end = res.end;
    // The context watch outlives this call, until the transfer ends.
    struct Watch {
      std::mutex mu;
      DoneCallback callback;
      bool ended = false;
    };
    auto watch = std::make_shared<Watch>();
    t->on_done = [header, body, end, watch, tp = t.get()](Error e) {
      if (!tp->header_done) {
        tp->header_done = true;
        header->set_value(e);
      }
      end.TrySend(e);
      body.Close();
      std::lock_guard lock(watch->mu);
      watch->ended = true;
      watch->callback.Stop();
    };
    DoneCallback callback = pool_.Launch(ctx, t);
    {
      std::lock_guard lock(watch->mu);
      if (watch->ended) {
        callback.Stop();
      } else {
        watch->callback = callback;
      }
    }
    Error header_err = header->get_future().get();
    if (header_err) return fail(header_err);
    res.status = t->status;
    res.header = t->header;
    return {std::move(res), {}};
  }

  const ClientConfig& Config() const override { return config_; }

 private:
  static Error CancelError(const ClientRequest& request, const Error& cause) {
    bool deadline = cause == DeadlineExceeded;
    return Failure(deadline ? FailureKind::kTimeout : FailureKind::kCancelled, 0,
                   (request.method.empty() ? "GET" : request.method) + " \"" + request.url +
                       "\": " + ErrorString(cause));
  }

  ClientConfig config_;
  Pool pool_;
};

}  // namespace

FailureKind KindOf(const Error& err) {
  const ClientFailure* f = err.As<ClientFailure>();
  return f ? f->kind : FailureKind::kOther;
}

std::unique_ptr<Client> NewClient(ClientConfig config) {
  return std::make_unique<CurlClient>(std::move(config));
}

}  // namespace peldor::base::http
